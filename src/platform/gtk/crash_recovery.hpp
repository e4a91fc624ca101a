#pragma once
// A web view whose web process dies is left without a page: this loads the
// start page again, once per crash (within the bound of app::CrashReloads),
// and says so on standard error each time. Past the bound it shows the
// shell's own page that tells the clerk the page has stopped and how to
// start again, rather than the dead page's last picture.

#include <webkit2/webkit2.h>

#include <string>

#include "app/runtime/crash_reloads.hpp"

namespace pluv::platform {

class CrashRecovery {
 public:
  explicit CrashRecovery(std::string start_url) : start_url_(std::move(start_url)) {}
  CrashRecovery(const CrashRecovery&) = delete;
  CrashRecovery& operator=(const CrashRecovery&) = delete;
  ~CrashRecovery() { detach(); }

  // Watches `view`'s web process; this must be detached before it goes.
  void attach(WebKitWebView* view);
  // From the exit on, a process that ends is not replaced.
  void detach();

 private:
  static gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                            gpointer self);

  std::string start_url_;
  app::CrashReloads reloads_;
  bool stopped_shown_ = false;  // the stopped page is loaded only once
  WebKitWebView* view_ = nullptr;
};

}  // namespace pluv::platform
