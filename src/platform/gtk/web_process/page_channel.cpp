// The web process half of the page's calls (see platform/gtk/page_channel.hpp).
// WebKit loads this module into each web process of the shell. When the
// main frame gets a new window object of one of the app's pages, the module
// puts the native post function on it, which the start-up script takes
// away before any script of the page runs. What the function is given is
// checked here, in the page's own process: a text of at most the bridge's
// length limit is passed to the shell as it is, anything else is refused
// with an exception, so a page that posts millions of values or a huge
// text spends its own time and never the shell's.

#include <webkit2/webkit-web-extension.h>

#include <memory>

#include "app/bridge/message_limits.hpp"
#include "app/config.hpp"
#include "app/web/origin.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/page_channel.hpp"

namespace {

using pluv::platform::GRef;

WebKitWebExtension* g_extension = nullptr;

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using BytesRef = std::unique_ptr<GBytes, BytesUnref>;

// A call on its way to the shell: the page's `done`, held until the
// answer comes back.
struct PendingCall {
  GRef<JSCValue> done;
};

// The length of a JavaScript text in UTF-16 code units, read without
// converting the text.
double text_length(JSCValue* text) {
  GRef<JSCValue> length(jsc_value_object_get_property(text, "length"));
  return jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : -1;
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GRef<WebKitUserMessage> answer(webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr));
  JSCContext* context = jsc_value_get_context(call->done.get());
  GRef<JSCValue> text;
  GVariant* params = answer.get() ? webkit_user_message_get_parameters(answer.get()) : nullptr;
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE_BYTESTRING)) {
    BytesRef bytes(g_variant_get_data_as_bytes(params));
    text = GRef<JSCValue>(jsc_value_new_string_from_bytes(context, bytes.get()));
  } else {
    text = GRef<JSCValue>(jsc_value_new_null(context));
  }
  GRef<JSCValue> ignored(jsc_value_function_call(call->done.get(), JSC_TYPE_VALUE, text.get(), G_TYPE_NONE));
}

// post(text, done): the page's one way to the shell.
void post(JSCValue* text, JSCValue* done, gpointer page_id) {
  JSCContext* context = jsc_value_get_context(text);
  if (!jsc_value_is_string(text)) return jsc_context_throw(context, "malformed invoke message: not a text");
  if (!jsc_value_is_function(done))
    return jsc_context_throw(context, "malformed invoke message: no function for the answer");
  // A UTF-16 unit is at least one byte of UTF-8: a longer text is refused
  // before it is converted.
  const auto limit = static_cast<double>(pluv::app::kMaxMessageBytes);
  if (text_length(text) > limit) return jsc_context_throw(context, pluv::app::too_long_refusal().c_str());
  BytesRef bytes(jsc_value_to_string_as_bytes(text));
  if (g_bytes_get_size(bytes.get()) > pluv::app::kMaxMessageBytes)
    return jsc_context_throw(context, pluv::app::too_long_refusal().c_str());
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, *static_cast<const guint64*>(page_id));
  if (!page) return jsc_context_throw(context, "the page is closing");
  // The message takes the floating byte string, which holds the bytes.
  WebKitUserMessage* message = webkit_user_message_new(
      pluv::platform::kCallMessage, g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes.get(), TRUE));
  auto* call = new PendingCall{GRef<JSCValue>(JSC_VALUE(g_object_ref(done)))};
  webkit_web_page_send_message_to_view(page, message, nullptr, on_answer, call);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || !pluv::app::is_app_url(uri, pluv::config::kOrigin)) return;
  GRef<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  // The function holds its page's id, not the page, which may go first.
  auto* page_id = new guint64(webkit_web_page_get_id(page));
  auto forget = [](gpointer id) { delete static_cast<guint64*>(id); };
  GRef<JSCValue> function(jsc_value_new_function(context.get(), nullptr, G_CALLBACK(post), page_id, forget, G_TYPE_NONE,
                                                 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  GRef<JSCValue> global(jsc_context_get_global_object(context.get()));
  // Configurable, so that the start-up script can delete it again.
  jsc_value_object_define_property_data(global.get(), pluv::platform::kPostFunction, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                        function.get());
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
