/*
 * Reloads the start page in a watched web view whenever its web process ends, as long as reloads_
 * allows another reload at the current time; past that it only reports on standard error and
 * leaves the view alone. attach connects the static handler with this object as user data, so
 * detach, which disconnects by that data, must run before this object or the view goes.
 */
#include "platform/gtk/crash_reload.hpp"

#include <chrono>
#include <cstdio>
#include <string>

#include "app/config.hpp"
#include "platform/gtk/main_thread.hpp"

namespace pluv::platform {

namespace {

// Text for the log lines; a reason value not listed below falls through to the plain "ended".
const char* how_it_ended(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "was ended for exceeding its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended";
  }
  return "ended";
}

}  // namespace

void CrashReload::attach(WebKitWebView* view) {
  // Detaching first means a second attach leaves no handler on the earlier view that still points
  // at this object.
  detach();
  view_ = view;
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

void CrashReload::detach() {
  // Removes every handler on view_ whose user data is this object.
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  view_ = nullptr;
}

gboolean CrashReload::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                                gpointer self) {
  auto* reload = static_cast<CrashReload*>(self);
  guarded([&] {
    const std::string product(config::kProductName);
    // When refused, the bound is logged as kMaxReloads reloads within kWindow, truncated to whole
    // seconds, and nothing is loaded.
    if (!reload->reloads_.allow(app::CrashReloads::Clock::now())) {
      std::fprintf(
          stderr,
          "%s: the page's web process %s again, after %zu reloads within %lld s; the page is not loaded "
          "again\n",
          product.c_str(), how_it_ended(reason), app::CrashReloads::kMaxReloads,
          static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(app::CrashReloads::kWindow).count()));
      return;
    }
    std::fprintf(stderr, "%s: the page's web process %s; loading the start page again\n", product.c_str(),
                 how_it_ended(reason));
    // Loads start_url_ into the view that sent the signal.
    webkit_web_view_load_uri(view, reload->start_url_.c_str());
  });
  return FALSE;
}

}  // namespace pluv::platform
