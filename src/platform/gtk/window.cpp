/*
 * Builds and owns the top-level window that holds the web view, sized, titled and iconed from the
 * config. A close request runs on_close and is refused. destroy() disconnects this object's
 * handlers before destroying the widget, so on_gone runs only when something else destroys the
 * window. Both paths clear the window and view pointers, which makes any later destroy() call do
 * nothing.
 */
#include "platform/gtk/window.hpp"

#include <string>
#include <utility>

#include "app/config.hpp"
#include "platform/gtk/main_thread.hpp"

namespace pluv::platform {

MainWindow::MainWindow(const std::vector<std::uint8_t>& icon_rgba, WebKitWebView* view, std::function<void()> on_close,
                       std::function<void()> on_gone)
    : view_(view), on_close_(std::move(on_close)), on_gone_(std::move(on_gone)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, std::string(config::kWindowLabel).c_str());
  gtk_window_set_role(GTK_WINDOW(window_), std::string(config::kWindowLabel).c_str());
  gtk_window_set_title(GTK_WINDOW(window_), std::string(config::kWindowTitle).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), config::kWindowWidth, config::kWindowHeight);
  // The pixbuf reads icon_rgba in place with no free function, so the vector must outlive the
  // window; with kIconSize 32 and four bytes a pixel, each row is 128 bytes.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, config::kIconSize,
                                             config::kIconSize, config::kIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(GTK_WINDOW(window_), icon);
  g_object_unref(icon);
  if (config::kWindowMaximized) gtk_window_maximize(GTK_WINDOW(window_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  // GTK destroys a top-level window whose X window another client
  // destroyed; the web view goes with it.
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
}

void MainWindow::show() {
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void MainWindow::destroy() {
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  window_ = nullptr;
  view_ = nullptr;
}

gboolean MainWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  guarded([&] { static_cast<MainWindow*>(self)->on_close_(); });
  // TRUE stops GTK's default handler, which would destroy the window.
  return TRUE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  guarded([&] { window->on_gone_(); });
  window->window_ = nullptr;
  window->view_ = nullptr;
}

}  // namespace pluv::platform
