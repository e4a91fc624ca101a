/*
 * Serves each request of a registered scheme synchronously: the URI goes to the asset server, and
 * the response's body, status, content type and headers are wrapped in a WebKit scheme response.
 * The request is finished before answer returns. The responder is registered as raw user data with
 * no destroy notify, so it must outlive the context.
 */
#include "platform/gtk/scheme_responder.hpp"

#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/test_seams.hpp"

namespace pluv::platform {

namespace {

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* responder = static_cast<const SchemeResponder*>(data);
  guarded([&] { responder->answer(request); });
}

}  // namespace

void SchemeResponder::register_on(WebKitWebContext* context, const char* scheme) {
  webkit_web_context_register_uri_scheme(context, scheme, on_scheme_request, this, nullptr);
}

void SchemeResponder::answer(WebKitURISchemeRequest* request) const {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A request with no URI is served as the empty string.
  assets::Response response = assets_->serve(uri ? uri : "");
  test_seams::note_served(uri ? uri : "", response);

  // The body moves to the heap so GBytes can point at its data without a copy; the free function
  // deletes the vector when the last reference to the bytes goes.
  auto* body = new std::vector<std::uint8_t>(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  // Copied into a std::string so that a NUL-terminated string is passed on.
  std::string content_type(response.header("Content-Type"));
  webkit_uri_scheme_response_set_content_type(reply, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply);
  // These three unrefs balance the three "new" calls above.
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace pluv::platform
