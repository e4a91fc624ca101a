// The web process half of the CORS exemption (see app/web/cors_exemption.hpp).
// WebKit loads this module into each web process of the shell, handing it
// the address the UI was built with. For each page it stops, before they
// are sent, the requests the exemption must not reach (a covered path that
// escapes "/api/", a redirect out of the covered requests: WebKit emits
// "send-request" again for every redirect), and then tells the web view
// that it guards the pattern, which is the web view's cue to set it.
//
// Nothing is written anywhere; a refused request fails in the page as a
// network error.

#include <webkit2/webkit-web-extension.h>

#include <optional>
#include <string>

#include "app/web/cors_exemption.hpp"
#include "platform/gtk/cors_guard.hpp"

namespace {

std::optional<pluv::app::CorsExemption> g_exemption;

gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse* redirected_response, gpointer) {
  try {
    const char* uri = webkit_uri_request_get_uri(request);
    const char* from = redirected_response ? webkit_uri_response_get_uri(redirected_response) : nullptr;
    // TRUE cancels the request.
    return g_exemption->refuses(uri ? uri : "", from ? from : "") ? TRUE : FALSE;
  } catch (...) {
    // Out of memory, the one thing that can throw here: a request not
    // checked is not sent.
    return TRUE;
  }
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  // Sent once the page's requests are checked; takes the floating message.
  WebKitUserMessage* guarded =
      webkit_user_message_new(pluv::platform::kCorsGuardMessage, g_variant_new_string(g_exemption->pattern().c_str()));
  webkit_web_page_send_message_to_view(page, guarded, nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  // WebKit hands the data over const, GLib's readers take it non-const;
  // it is only read.
  auto* data = const_cast<GVariant*>(user_data);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) return;
  try {
    auto exemption = pluv::app::CorsExemption::for_server(g_variant_get_string(data, nullptr));
    // No server to exempt: no guard, and no word to the web view.
    if (!exemption) return;
    g_exemption.emplace(std::move(exemption).value());
  } catch (...) {
    return;
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
