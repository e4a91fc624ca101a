#pragma once
// The running app on the desktop session bus: it serves
// org.freedesktop.Application there, whose Activate brings its window
// forward, and a second start on its data folder calls that. Each side
// talks on a bus connection of its own, so the end of the bus never ends
// the app (GIO's shared connection would).

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "app/instance/instance_rules.hpp"
#include "base/result.hpp"
#include "platform/gtk/gobject_ref.hpp"

namespace pluv::platform {

// A new connection to the session bus, from the address GIO finds for it.
Result<GRef<GDBusConnection>, std::string> connect_session_bus();

class BusPresence {
 public:
  // Serves Activate at the address's object path on `bus`, then takes the
  // address's name. Errors: the path is served already, or the name has
  // another owner.
  static Result<std::unique_ptr<BusPresence>, std::string> offer(GRef<GDBusConnection> bus,
                                                                 const app::instance::BusAddress& address);

  // What Activate runs, on the event-loop thread, before it answers.
  void on_activate(std::function<void()> fn) { on_activate_ = std::move(fn); }

  // Leaves the bus: the name and the object go, and a call on its way is
  // answered with an error.
  ~BusPresence();
  BusPresence(const BusPresence&) = delete;
  BusPresence& operator=(const BusPresence&) = delete;

 private:
  explicit BusPresence(GRef<GDBusConnection> bus) : bus_(std::move(bus)) {}
  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);

  GRef<GDBusConnection> bus_;
  guint registration_ = 0;
  std::function<void()> on_activate_;
};

// Asks the app at `address` to bring its window forward and waits for its
// answer: Presented, or Unanswered with GIO's reason.
app::instance::PresentAnswer ask_to_present(GDBusConnection* bus, const app::instance::BusAddress& address);

}  // namespace pluv::platform
