#include "platform/gtk/shell_app.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <atomic>
#include <string>
#include <utility>

#include "app/config.hpp"
#include "app/instance/instance_rules.hpp"
#include "app/runtime/task_pool.hpp"
#include "base/panic.hpp"
#include "platform/gtk/app_instance.hpp"
#include "platform/gtk/bridge_glue.hpp"
#include "platform/gtk/crash_recovery.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/scheme_responder.hpp"
#include "platform/gtk/test_seams.hpp"
#include "platform/gtk/web_context.hpp"
#include "platform/gtk/web_view.hpp"
#include "platform/gtk/window.hpp"

namespace pluv::platform {

// Everything the event loop works with. Lives on the event-loop thread;
// other threads reach it only through post_to_main.
struct ShellApp::Host {
  AppBuilder builder;
  AppContext context;
  std::unique_ptr<app::AppHandle> handle;
  std::string bridge_token;
  std::shared_ptr<BridgeGlue> glue = std::make_shared<BridgeGlue>();
  std::unique_ptr<SchemeResponder> responder;
  EventCallback on_event;

  std::unique_ptr<AppInstance> instance;
  WebContext web;
  std::unique_ptr<MainWindow> window;
  WebKitWebView* view = nullptr;  // the window's, while it lives
  // Goes before the window, whose web view it watches.
  CrashRecovery crash_recovery{test_seams::start_url(config::kStartUrl)};

  bool exit_requested = false;
  // Cleared when the loop stops: events emitted later go nowhere.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

  void create_window();
  void close_requested();
  void window_gone();
  void bring_forward() const;
};

void ShellApp::Host::create_window() {
  GRef<WebKitUserContentManager> content(glue->make_content_manager(bridge_token));
  view = create_web_view(web.context.get(), content.get(), *context.assets);
  glue->attach(view);
  crash_recovery.attach(view);
  window = std::make_unique<MainWindow>(
      context.window_icon_rgba, view, [this] { close_requested(); }, [this] { window_gone(); });
  webkit_web_view_load_uri(view, test_seams::start_url(config::kStartUrl).c_str());
  window->show();
}

void ShellApp::Host::close_requested() {
  if (std::exchange(exit_requested, true)) return;
  on_event(*handle, app::AppEvent::ExitRequested);
  // Not refused: the loop stops; the window goes in the exit clean-up.
  gtk_main_quit();
}

// The window is being destroyed from outside, its web view with it: nothing
// may reach the view from now on, and the app ends as after a close.
void ShellApp::Host::window_gone() {
  glue->detach();
  crash_recovery.detach();
  view = nullptr;
  close_requested();
}

// A later start on this data folder asked for the window: the user wants to
// see it, so it comes in front (and out of the task bar, if minimized).
void ShellApp::Host::bring_forward() const {
  if (!view) return;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!GTK_IS_WINDOW(top)) return;
#ifdef GDK_WINDOWING_X11
  // The window manager would take the time of this app's last input as the
  // ask's and only flag the window; the ask is the user's start just now.
  GdkWindow* surface = gtk_widget_get_window(top);
  if (surface && GDK_IS_X11_WINDOW(surface)) {
    gtk_window_present_with_time(GTK_WINDOW(top), gdk_x11_get_server_time(surface));
    return;
  }
#endif
  gtk_window_present(GTK_WINDOW(top));
}

Result<std::unique_ptr<ShellApp>, std::string> ShellApp::build(AppBuilder builder, AppContext context) {
  g_set_prgname(std::string(config::kProductName).c_str());
  if (!gtk_init_check(nullptr, nullptr)) return Err{std::string("cannot open display (GTK could not be initialised)")};
  gdk_set_program_class(std::string(config::kProductName).c_str());

  // One app per data folder, settled before WebKit or the serial link touch
  // anything: a second start ends here.
  const std::string data_folder = app::instance::data_folder(g_get_user_data_dir(), config::kIdentifier);
  auto instance = AppInstance::claim(data_folder);
  if (!instance.ok()) return Err{std::move(instance).error()};

  auto host = std::make_shared<Host>();
  host->instance = std::move(instance).value();
  host->instance->on_activate([h = host.get()] { h->bring_forward(); });
  host->builder = std::move(builder);
  host->context = std::move(context);
  auto tasks = app::WorkerPool::start(app::default_worker_count(), "task");
  host->handle = std::make_unique<app::AppHandle>(host->glue->emitter(host->alive), tasks);
  host->bridge_token = app::make_bridge_token();
  host->glue->set_bridge(
      std::make_unique<app::Bridge>(app::BridgeConfig{host->bridge_token, std::string(config::kOrigin)}, *host->handle,
                                    host->builder.invoke_handler));

  host->responder = std::make_unique<SchemeResponder>(host->context.assets);
  host->web = make_web_context(*host->responder, data_folder);

  return std::unique_ptr<ShellApp>(new ShellApp(std::move(host)));
}

void ShellApp::run(EventCallback on_event) {
  host_->on_event = std::move(on_event);

  // The loop's first turn is the ready step: the window (whose web view
  // starts loading at once), then the set-up hook, then the ready event. The
  // page's requests and calls are later turns, so set-up is done by then.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* host = static_cast<Host*>(data);
        guarded([&] {
          host->create_window();
          if (host->builder.setup) {
            auto result = host->builder.setup(*host->handle);
            if (!result.ok()) panic("Failed to setup app: " + result.error());
          }
          host->on_event(*host->handle, app::AppEvent::Ready);
        });
        return G_SOURCE_REMOVE;
      },
      host_.get(), nullptr);

  gtk_main();

  host_->instance->leave_bus();
  host_->alive->store(false);
  guarded([&] { host_->on_event(*host_->handle, app::AppEvent::Exit); });

  // Exit clean-up: the window and web view go first, so WebKit can close
  // its processes and write what the page stored.
  host_->glue->detach();
  host_->view = nullptr;
  host_->crash_recovery.detach();
  host_->window.reset();
  host_->web.context.reset();
  gint64 deadline = g_get_monotonic_time() + 500 * G_TIME_SPAN_MILLISECOND;
  while (gtk_events_pending() && g_get_monotonic_time() < deadline) gtk_main_iteration_do(FALSE);
  end_process(0);
}

ShellApp::~ShellApp() = default;

}  // namespace pluv::platform
