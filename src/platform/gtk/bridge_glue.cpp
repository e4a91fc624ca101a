#include "platform/gtk/bridge_glue.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "app/config.hpp"
#include "assets/blobs.hpp"
#include "base/panic.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/page_channel.hpp"
#include "platform/gtk/test_seams.hpp"

namespace pluv::platform {

namespace {

constexpr std::string_view kTokenPlaceholder = "@@PLUV_BRIDGE_TOKEN@@";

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

// Carries the one answer of a page call back to the web process that sent
// it. WebKit objects are only touched on the event-loop thread.
class UserMessageReplySink final : public app::ReplySink {
 public:
  explicit UserMessageReplySink(WebKitUserMessage* message) : message_(WEBKIT_USER_MESSAGE(g_object_ref(message))) {}
  UserMessageReplySink(const UserMessageReplySink&) = delete;
  UserMessageReplySink& operator=(const UserMessageReplySink&) = delete;

  // The bridge answers every call it is handed; a sink let go of unanswered
  // (the shell is closing) only lets go of the message.
  ~UserMessageReplySink() override {
    if (message_) run_on_main([message = message_] { g_object_unref(message); });
  }

  void send(std::string text) override {
    auto* message = std::exchange(message_, nullptr);
    if (!message) return;
    run_on_main([message, text = std::move(text)] {
      GBytes* bytes = g_bytes_new(text.data(), text.size());
      GVariant* answer = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE);
      g_bytes_unref(bytes);
      // The reply takes the floating answer, and the floating message.
      webkit_user_message_send_reply(message, webkit_user_message_new(kCallMessage, answer));
      g_object_unref(message);
    });
  }

 private:
  WebKitUserMessage* message_;
};

}  // namespace

WebKitUserContentManager* BridgeGlue::make_content_manager(const std::string& token) {
  // No script message handler: every frame could post to one, and WebKit
  // builds what is posted on the event-loop thread before any check of
  // ours. The page's calls come through the web process module instead.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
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
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

std::shared_ptr<app::EventEmitter> BridgeGlue::emitter(std::shared_ptr<std::atomic<bool>> alive) {
  return std::make_shared<WebViewEmitter>(weak_from_this(), std::move(alive));
}

gboolean BridgeGlue::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  if (std::string_view(webkit_user_message_get_name(message)) != kCallMessage) return FALSE;
  auto* glue = static_cast<BridgeGlue*>(self);
  guarded([&] {
    auto sink = std::make_unique<UserMessageReplySink>(message);
    // Read where the message holds it; the web process has bounded it, and
    // the bridge bounds it again.
    GVariant* params = webkit_user_message_get_parameters(message);
    std::string_view text;
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE_BYTESTRING))
      text = std::string_view(static_cast<const char*>(g_variant_get_data(params)), g_variant_get_size(params));
    const char* uri = glue->view_ ? webkit_web_view_get_uri(glue->view_) : nullptr;
    glue->bridge_->handle_message(text, uri ? uri : "", std::move(sink));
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
