#pragma once
// The window "main": title, icon, 800 x 600 when restored, opened
// maximized, holding the web view. Closing it is the user's request to end
// the application; the window itself goes only when its owner lets it go.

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
  // so the window stays until it is destroyed.
  MainWindow(const std::vector<std::uint8_t>& icon_rgba, WebKitWebView* view, std::function<void()> on_close);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow() { destroy(); }

  void show();
  void destroy();

 private:
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<void()> on_close_;
};

}  // namespace pluv::platform
