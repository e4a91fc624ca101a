#include "platform/gtk/bridge_glue.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "app/config.hpp"
#include "assets/blobs.hpp"
#include "base/panic.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/test_seams.hpp"

namespace pluv::platform {

namespace {

constexpr const char* kMessageChannel = "pluvShell";
constexpr std::string_view kTokenPlaceholder = "@@PLUV_BRIDGE_TOKEN@@";

struct GFree {
  void operator()(char* text) const { g_free(text); }
};

std::string startup_script(const std::string& token) {
  auto bytes = assets::startup_script_js();
  std::string script(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto at = script.find(kTokenPlaceholder);
  if (at == std::string::npos) panic("the start-up script has no place for the bridge token");
  script.replace(at, kTokenPlaceholder.size(), token);
  return script;
}

// Hands events to the page on the event-loop thread; the glue may be gone
// by then, and after the loop has stopped nothing is handed over any more.
class WebViewEmitter final : public app::EventEmitter {
 public:
  WebViewEmitter(std::weak_ptr<BridgeGlue> glue, std::shared_ptr<std::atomic<bool>> alive)
      : glue_(std::move(glue)), alive_(std::move(alive)) {}

  bool emit(const std::string& event, const nlohmann::json& payload) override {
    if (!alive_->load()) return false;
    post_to_main([glue = glue_, alive = alive_, event, payload] {
      if (!alive->load()) return;
      if (auto g = glue.lock()) g->deliver_event(event, payload);
    });
    return true;
  }

 private:
  std::weak_ptr<BridgeGlue> glue_;
  std::shared_ptr<std::atomic<bool>> alive_;
};

// Carries the one answer of a page call back to WebKit. WebKit objects are
// only touched on the event-loop thread.
class ScriptReplySink final : public app::ReplySink {
 public:
  ScriptReplySink(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ScriptReplySink(const ScriptReplySink&) = delete;
  ScriptReplySink& operator=(const ScriptReplySink&) = delete;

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

}  // namespace

WebKitUserContentManager* BridgeGlue::make_content_manager(const std::string& token) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kMessageChannel).c_str(),
                   G_CALLBACK(on_script_message), this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageChannel, nullptr))
    panic("Failed to setup app: the bridge's message channel could not be registered");
  std::string script = startup_script(token);
  std::string allow = std::string(config::kOrigin) + "/*";
  const gchar* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  return content;
}

void BridgeGlue::attach(WebKitWebView* view) {
  view_ = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

std::shared_ptr<app::EventEmitter> BridgeGlue::emitter(std::shared_ptr<std::atomic<bool>> alive) {
  return std::make_shared<WebViewEmitter>(weak_from_this(), std::move(alive));
}

gboolean BridgeGlue::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                       gpointer self) {
  auto* glue = static_cast<BridgeGlue*>(self);
  guarded([&] {
    auto sink = std::make_unique<ScriptReplySink>(reply, jsc_value_get_context(value));
    // Read where JavaScriptCore wrote it: a message may be megabytes long.
    std::unique_ptr<char, GFree> text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
    const char* uri = glue->view_ ? webkit_web_view_get_uri(glue->view_) : nullptr;
    glue->bridge_->handle_message(text ? std::string_view(text.get()) : std::string_view(), uri ? uri : "",
                                  std::move(sink));
  });
  return TRUE;
}

void BridgeGlue::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document has no listeners yet; the old one's are gone with it.
  if (event == WEBKIT_LOAD_COMMITTED) guarded([&] { static_cast<BridgeGlue*>(self)->bridge_->new_document(); });
}

gboolean BridgeGlue::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  guarded([&] { static_cast<BridgeGlue*>(self)->bridge_->new_document(); });
  return FALSE;
}

void BridgeGlue::deliver_event(const std::string& event, const nlohmann::json& payload) {
  if (!view_) return;
  std::string script = bridge_->event_script(event, payload);
  const bool log = test_seams::log_delivered_events();
  if (script.empty()) {
    if (log) test_seams::note_delivered(event, "no listener");
    return;
  }
  if (!log) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return;
  }
  // The callback runs once the page has run the script, so once every
  // listener of the event has returned; it owns the event's name till then.
  auto name = std::make_unique<std::string>(event);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, on_event_script_done, name.release());
}

void BridgeGlue::on_event_script_done(GObject* view, GAsyncResult* result, gpointer event) {
  std::unique_ptr<std::string> name(static_cast<std::string*>(event));
  guarded([&] {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) g_object_unref(value);
    test_seams::note_delivered(*name, error ? error->message : nullptr);
    if (error) g_error_free(error);
  });
}

}  // namespace pluv::platform
