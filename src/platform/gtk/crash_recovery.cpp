#include "platform/gtk/crash_recovery.hpp"

#include <chrono>
#include <cstdio>
#include <string>

#include "app/config.hpp"
#include "app/runtime/stopped_page.hpp"
#include "platform/gtk/main_thread.hpp"

namespace pluv::platform {

namespace {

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

void CrashRecovery::attach(WebKitWebView* view) {
  detach();
  view_ = view;
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

void CrashRecovery::detach() {
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  view_ = nullptr;
}

gboolean CrashRecovery::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                                  gpointer self) {
  auto* recovery = static_cast<CrashRecovery*>(self);
  guarded([&] {
    const std::string product(config::kProductName);
    const app::CrashReloads& reloads = recovery->reloads_;
    if (recovery->stopped_shown_ || !recovery->reloads_.allow(app::CrashReloads::Clock::now())) {
      if (recovery->stopped_shown_) {
        // The stopped page's own process died: it is not loaded again
        // either, or a process that cannot run would be started for ever.
        std::fprintf(stderr, "%s: the stopped page's web process %s; nothing more is loaded\n", product.c_str(),
                     how_it_ended(reason));
        return;
      }
      std::fprintf(stderr,
                   "%s: the page's web process %s again, after %zu reloads within %lld s; the page is not loaded "
                   "again, the window shows that it stopped\n",
                   product.c_str(), how_it_ended(reason), reloads.max_reloads(),
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(reloads.window()).count()));
      recovery->stopped_shown_ = true;
      // At the app's address, which the web view keeps its top document
      // at; a page of no address (about:blank) would be replaced at once
      // by the app's page that kept dying.
      const std::string html(app::kStoppedPageHtml);
      webkit_web_view_load_html(view, html.c_str(), recovery->start_url_.c_str());
      return;
    }
    std::fprintf(stderr, "%s: the page's web process %s; loading the start page again\n", product.c_str(),
                 how_it_ended(reason));
    webkit_web_view_load_uri(view, recovery->start_url_.c_str());
  });
  return FALSE;
}

}  // namespace pluv::platform
