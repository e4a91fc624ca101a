#pragma once
// The window "main": title, icon, 800 x 600 when restored, opened
// maximized, holding the web view. Closing it is the user's request to end
// the application; the window itself goes when its owner lets it go, or
// when another X client destroys it, which ends the application as well.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace pluv::platform {

class MainWindow {
 public:
  // `icon_rgba` (32 x 32, 4 bytes a pixel) must outlive the window.
  // `on_close` runs on each close request; the request itself is refused,
  // so the window stays until it is destroyed. `on_gone` runs when the
  // window is destroyed other than by destroy() (another X client destroyed
  // it), while the web view in it is still there.
  MainWindow(const std::vector<std::uint8_t>& icon_rgba, WebKitWebView* view, std::function<void()> on_close,
             std::function<void()> on_gone);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow() { destroy(); }

  void show();
  void destroy();

 private:
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<void()> on_close_;
  std::function<void()> on_gone_;
};

}  // namespace pluv::platform
