#include "platform/gtk/instance_bus.hpp"

#include <utility>

#include "platform/gtk/main_thread.hpp"

namespace pluv::platform {

namespace {

using app::instance::BusAddress;
using app::instance::PresentAnswer;

constexpr const char* kInterface = "org.freedesktop.Application";
// Only Activate: the app opens no files and has no actions; other calls are
// refused by GIO as unknown methods.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "</interface></node>";
// The running app answers from its event loop, which may still be making
// its window on a loaded machine.
constexpr int kAskTimeoutMs = 20000;
constexpr guint32 kDoNotQueue = 4;    // RequestName flag
constexpr guint32 kPrimaryOwner = 1;  // RequestName reply

std::string take_message(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

}  // namespace

Result<GRef<GDBusConnection>, std::string> connect_session_bus() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) return Err{take_message(error)};
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!bus) return Err{take_message(error)};
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  return GRef<GDBusConnection>(bus);
}

Result<std::unique_ptr<BusPresence>, std::string> BusPresence::offer(GRef<GDBusConnection> bus,
                                                                     const BusAddress& address) {
  std::unique_ptr<BusPresence> presence(new BusPresence(std::move(bus)));
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  if (!node) return Err{"the bus interface does not parse: " + take_message(error)};
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  // Served before the name is taken, so that no call to the name can find
  // it missing.
  presence->registration_ = g_dbus_connection_register_object(presence->bus_.get(), address.object_path.c_str(),
                                                              g_dbus_node_info_lookup_interface(node, kInterface),
                                                              &vtable, presence.get(), nullptr, &error);
  g_dbus_node_info_unref(node);
  if (presence->registration_ == 0) return Err{take_message(error)};

  GVariant* reply = g_dbus_connection_call_sync(presence->bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", address.name.c_str(), kDoNotQueue),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) return Err{"cannot take the bus name " + address.name + ": " + take_message(error)};
  guint32 outcome = 0;
  g_variant_get(reply, "(u)", &outcome);
  g_variant_unref(reply);
  if (outcome != kPrimaryOwner) return Err{"the bus name " + address.name + " has another owner"};
  return presence;
}

BusPresence::~BusPresence() {
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_.get(), registration_);
  // Closing gives the name back at once, and a call still on its way here
  // gets an error from the bus instead of waiting for a reply.
  if (bus_.get()) g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
}

void BusPresence::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                 GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
  guarded([&] {
    auto* presence = static_cast<BusPresence*>(self);
    if (g_strcmp0(method, "Activate") == 0 && presence->on_activate_) presence->on_activate_();
    g_dbus_method_invocation_return_value(invocation, nullptr);
  });
}

PresentAnswer ask_to_present(GDBusConnection* bus, const BusAddress& address) {
  GVariantBuilder platform_data;
  g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, address.name.c_str(), address.object_path.c_str(), kInterface,
                                                "Activate", g_variant_new("(a{sv})", &platform_data), nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kAskTimeoutMs, nullptr, &error);
  if (!reply) return {PresentAnswer::Kind::Unanswered, take_message(error)};
  g_variant_unref(reply);
  return {PresentAnswer::Kind::Presented, ""};
}

}  // namespace pluv::platform
