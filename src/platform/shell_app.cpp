#include "platform/shell_app.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app/config.hpp"
#include "app/origin.hpp"
#include "app/panic.hpp"
#include "app/task_pool.hpp"
#include "assets/blobs.hpp"
#include "platform/main_thread.hpp"

namespace pluv::platform {

namespace {

constexpr const char* kMessageChannel = "pluvShell";
constexpr std::string_view kTokenPlaceholder = "@@PLUV_BRIDGE_TOKEN@@";

std::string startup_script(const std::string& token) {
  auto bytes = assets::startup_script_js();
  std::string script(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto at = script.find(kTokenPlaceholder);
  if (at == std::string::npos) panic("the start-up script has no place for the bridge token");
  script.replace(at, kTokenPlaceholder.size(), token);
  return script;
}

// A GObject reference that is released once.
template <class T>
struct GRef {
  T* ptr = nullptr;
  GRef() = default;
  explicit GRef(T* p) : ptr(p) {}
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  ~GRef() { reset(); }
  void reset() {
    if (ptr) g_object_unref(ptr);
    ptr = nullptr;
  }
  T* get() const { return ptr; }
};

}  // namespace

// Everything the event loop works with. Lives on the event-loop thread;
// other threads reach it only through post_to_main.
struct ShellApp::Host {
  AppBuilder builder;
  AppContext context;
  std::unique_ptr<app::AppHandle> handle;
  std::string bridge_token;
  std::unique_ptr<app::Bridge> bridge;
  EventCallback on_event;

  GRef<WebKitWebContext> web_context;
  GtkWidget* window = nullptr;
  WebKitWebView* web_view = nullptr;
  std::string data_dir;

  bool exit_requested = false;
  // Cleared when the loop stops: events emitted later go nowhere.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

  void create_window();
  void deliver_event(const std::string& event, const nlohmann::json& payload);
};

namespace {

// ------------------------------------------------------------------- events

class WebViewEmitter final : public app::EventEmitter {
 public:
  WebViewEmitter(std::weak_ptr<ShellApp::Host> host, std::shared_ptr<std::atomic<bool>> alive)
      : host_(std::move(host)), alive_(std::move(alive)) {}

  bool emit(const std::string& event, const nlohmann::json& payload) override {
    if (!alive_->load()) return false;
    post_to_main([host = host_, event, payload] {
      if (auto h = host.lock()) h->deliver_event(event, payload);
    });
    return true;
  }

 private:
  std::weak_ptr<ShellApp::Host> host_;
  std::shared_ptr<std::atomic<bool>> alive_;
};

// -------------------------------------------------------------- invoke reply

// Carries the one answer of a page call back to WebKit. WebKit objects are
// only touched on the event-loop thread.
class ScriptReplySink final : public app::ReplySink {
 public:
  ScriptReplySink(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~ScriptReplySink() override {
    if (reply_) run_on_main([reply = reply_, context = context_] { release(reply, context); });
  }

  void send(std::string text) override {
    auto reply = std::exchange(reply_, nullptr);
    if (!reply) return;
    run_on_main([reply, context = context_, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      release(reply, context);
    });
  }

 private:
  static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// ------------------------------------------------------------ GTK callbacks

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* host = static_cast<ShellApp::Host*>(data);
  guarded([&] {
    auto sink = std::make_unique<ScriptReplySink>(reply, jsc_value_get_context(value));
    std::string text;
    if (jsc_value_is_string(value)) {
      char* s = jsc_value_to_string(value);
      text = s ? s : "";
      g_free(s);
    }
    const char* uri = host->web_view ? webkit_web_view_get_uri(host->web_view) : nullptr;
    host->bridge->handle_message(text, uri ? uri : "", std::move(sink));
  });
  return TRUE;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* host = static_cast<ShellApp::Host*>(data);
  guarded([&] {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    assets::Response response = host->context.assets->serve(uri ? uri : "");
#ifdef SHELL_TEST_SEAMS
    // End-to-end tests wait for assets by these lines; a person running the
    // test shell does not want one per asset on the terminal.
    static const bool log_served = [] {
      const char* v = std::getenv("SHELL_TEST_LOG_SERVED");
      return v != nullptr && std::string_view(v) == "1";
    }();
    if (log_served) {
      std::string_view u = uri ? uri : "";
      std::string_view path = app::is_app_url(u, config::kOrigin) ? u.substr(config::kOrigin.size()) : u;
      std::fprintf(stderr, "[test] served %.*s -> %s %d %.*s\n", static_cast<int>(path.size()), path.data(),
                   response.asset_key.empty() ? "-" : response.asset_key.c_str(), response.status,
                   static_cast<int>(response.header("Content-Type").size()), response.header("Content-Type").data());
    }
#endif
    auto* body = new std::vector<std::uint8_t>(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
    std::string content_type(response.header("Content-Type"));
    webkit_uri_scheme_response_set_content_type(reply, content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers)
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  });
}

// Pages of other origins are never shown inside the web view.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  gboolean handled = FALSE;
  guarded([&] {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    bool allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                   app::navigation_allowed(uri ? uri : "", config::kOrigin);
    if (!allowed) {
      webkit_policy_decision_ignore(decision);
      handled = TRUE;
    }
  });
  return handled;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* host = static_cast<ShellApp::Host*>(data);
  // A new document has no listeners yet; the old one's are gone with it.
  if (event == WEBKIT_LOAD_COMMITTED) guarded([&] { host->bridge->new_document(); });
}

gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* host = static_cast<ShellApp::Host*>(data);
  guarded([&] { host->bridge->new_document(); });
  return FALSE;
}

// Zoom is off: WebKitGTK binds no zoom keys or Ctrl+wheel of its own (the
// page still gets those events), and the level is held at 100 % should
// anything else try to change it.
void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* host = static_cast<ShellApp::Host*>(data);
  guarded([&] {
    if (std::exchange(host->exit_requested, true)) return;
    host->on_event(*host->handle, app::AppEvent::ExitRequested);
    // Not refused: the loop stops; the window goes in the exit clean-up.
    gtk_main_quit();
  });
  return TRUE;
}

}  // namespace

// ------------------------------------------------------------------- Host

void ShellApp::Host::create_window() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kMessageChannel).c_str(),
                   G_CALLBACK(on_script_message), this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageChannel, nullptr))
    panic("Failed to setup app: the bridge's message channel could not be registered");
  std::string script = startup_script(bridge_token);
  std::string allow = std::string(config::kOrigin) + "/*";
  const gchar* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(),
                                          "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  // The page only ever shows the app, so the server it was built for is
  // exempt from CORS checks: its calls carry the token headers, and WebKit
  // would otherwise send a preflight, on a TLS connection of its own, before
  // every call to a URL it has not asked about (each billing list is one).
  if (std::string pattern = app::server_cors_pattern(config::kApiBaseUrl); !pattern.empty()) {
    const gchar* allowlist[] = {pattern.c_str(), nullptr};
    webkit_web_view_set_cors_allowlist(web_view, allowlist);
  }
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(web_view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, std::string(config::kWindowLabel).c_str());
  gtk_window_set_role(GTK_WINDOW(window), std::string(config::kWindowLabel).c_str());
  gtk_window_set_title(GTK_WINDOW(window), std::string(config::kWindowTitle).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config::kWindowWidth, config::kWindowHeight);
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_data(context.window_icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, config::kIconSize,
                               config::kIconSize, config::kIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(GTK_WINDOW(window), icon);
  g_object_unref(icon);
  if (config::kWindowMaximized) gtk_window_maximize(GTK_WINDOW(window));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), this);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));

  std::string start(config::kStartUrl);
#ifdef SHELL_TEST_SEAMS
  // End-to-end tests open a page of the app directly; only paths of the
  // app's own origin.
  if (const char* path = std::getenv("SHELL_TEST_START_PATH"); path != nullptr && path[0] == '/')
    start = std::string(config::kOrigin) + path;
#endif
  webkit_web_view_load_uri(web_view, start.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(web_view));
}

void ShellApp::Host::deliver_event(const std::string& event, const nlohmann::json& payload) {
  if (!web_view || !alive->load()) return;
  std::string script = bridge->event_script(event, payload);
  if (script.empty()) return;
  webkit_web_view_evaluate_javascript(web_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// --------------------------------------------------------------- ShellApp

Result<std::unique_ptr<ShellApp>, std::string> ShellApp::build(AppBuilder builder, AppContext context) {
  g_set_prgname(std::string(config::kProductName).c_str());
  if (!gtk_init_check(nullptr, nullptr)) return Err{std::string("cannot open display (GTK could not be initialised)")};
  gdk_set_program_class(std::string(config::kProductName).c_str());

  auto host = std::make_shared<Host>();
  host->builder = std::move(builder);
  host->context = std::move(context);
  auto emitter = std::make_shared<WebViewEmitter>(host, host->alive);
  auto tasks = app::WorkerPool::start(app::default_worker_count(), "task");
  host->handle = std::make_unique<app::AppHandle>(emitter, tasks);
  host->bridge_token = app::make_bridge_token();
  host->bridge = std::make_unique<app::Bridge>(app::BridgeConfig{host->bridge_token, std::string(config::kOrigin)},
                                               *host->handle, host->builder.invoke_handler);

  // The web view's data (local storage, IndexedDB, service worker, caches)
  // lives in one private folder per user.
  host->data_dir = std::string(g_get_user_data_dir()) + "/" + std::string(config::kIdentifier);
  if (g_mkdir_with_parents(host->data_dir.c_str(), 0700) != 0) {
    // Taken before anything else can touch errno; g_strerror, unlike
    // strerror, is safe beside the task threads already running.
    const int err = errno;
    return Err{"cannot create the web view's data folder " + host->data_dir + ": " + g_strerror(err)};
  }
  std::string cache_dir = host->data_dir + "/cache";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", host->data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
#ifdef SHELL_TEST_SEAMS
  // The loopback stand-in back-end has a self-signed certificate.
  if (const char* v = std::getenv("SHELL_TEST_IGNORE_TLS_ERRORS"); v && std::string_view(v) == "1")
    webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
#endif
  host->web_context.ptr = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  std::string scheme(config::kScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(host->web_context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(host->web_context.get(), scheme.c_str(), on_scheme_request, host.get(),
                                         nullptr);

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

  host_->alive->store(false);
  guarded([&] { host_->on_event(*host_->handle, app::AppEvent::Exit); });

  // Exit clean-up: the window and web view go first, so WebKit can close
  // its processes and write what the page stored.
  if (host_->window) gtk_widget_destroy(host_->window);
  host_->window = nullptr;
  host_->web_view = nullptr;
  host_->web_context.reset();
  gint64 deadline = g_get_monotonic_time() + 500 * G_TIME_SPAN_MILLISECOND;
  while (gtk_events_pending() && g_get_monotonic_time() < deadline) gtk_main_iteration_do(FALSE);
  end_process(0);
}

ShellApp::~ShellApp() = default;

}  // namespace pluv::platform
