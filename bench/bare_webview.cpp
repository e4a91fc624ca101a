// The least a WebKitGTK program does to show a page of its own: one
// maximized window, one web view, and a custom scheme registered secure and
// CORS-enabled, as the shell's origin is. The benches hold the shell against
// it, so what they measure is the shell's own cost above the engine's:
//
//   bench_bare_webview                        a trivial document
//   bench_bare_webview --dist DIR             the files of DIR, read from disk
//       [--trust-cert FILE --trust-host HOST] as the test shell trusts the stand-in
//
// The web view's data (storage, IndexedDB, caches) lives below
// $XDG_DATA_HOME/bench-bare, as the shell's lives below its own folder.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kScheme = "bench";
constexpr const char* kOrigin = "bench://app.localhost";

constexpr const char kTrivialPage[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>bare</title></head>"
    "<body><p id=\"bare\">loaded</p></body></html>";

struct Options {
  std::string dist;
  std::string trust_cert;
  std::string trust_host;
};

std::string_view content_type(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".ico", "image/x-icon"},      {".woff2", "font/woff2"},
      {".woff", "font/woff"},        {".ttf", "font/ttf"},          {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"}, {".txt", "text/plain"},
  };
  for (const auto& [ending, type] : kTypes)
    if (path.ends_with(ending)) return type;
  return "application/octet-stream";
}

// A path of the origin's own, without its query; nothing that leaves DIR.
bool plain_path(std::string_view path) {
  return path.find("..") == std::string_view::npos && path.find('\\') == std::string_view::npos;
}

void finish(WebKitURISchemeRequest* request, GBytes* bytes, int status, std::string_view type) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(status), nullptr);
  std::string type_text(type);
  webkit_uri_scheme_response_set_content_type(reply, type_text.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type_text.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOrigin);
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
}

// As the shell answers: the asked path, then as a page, then as a folder's
// page, then the start page (the router's paths).
void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* options = static_cast<const Options*>(data);
  if (options->dist.empty()) {
    GBytes* bytes = g_bytes_new_static(kTrivialPage, std::strlen(kTrivialPage));
    finish(request, bytes, 200, "text/html");
    g_bytes_unref(bytes);
    return;
  }
  std::string path = webkit_uri_scheme_request_get_path(request);
  while (path.ends_with('/')) path.pop_back();
  if (path.empty()) path = "/index.html";
  if (!plain_path(path)) {
    GBytes* bytes = g_bytes_new_static("refused", 7);
    finish(request, bytes, 403, "text/plain");
    g_bytes_unref(bytes);
    return;
  }
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "/index.html"};
  for (const std::string& candidate : candidates) {
    std::string file = options->dist + candidate;
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR) ||
        !g_file_get_contents(file.c_str(), &contents, &length, nullptr))
      continue;
    GBytes* bytes = g_bytes_new_take(contents, length);
    // The type follows what was asked for, as the shell's does.
    finish(request, bytes, 200, content_type(candidate == "/index.html" ? candidate : path));
    g_bytes_unref(bytes);
    return;
  }
  GBytes* bytes = g_bytes_new_static("not found", 9);
  finish(request, bytes, 404, "text/plain");
  g_bytes_unref(bytes);
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (arg == "--dist")
      options.dist = value;
    else if (arg == "--trust-cert")
      options.trust_cert = value;
    else if (arg == "--trust-host")
      options.trust_host = value;
    else
      return false;
  }
  while (options.dist.ends_with('/')) options.dist.pop_back();
  return options.trust_cert.empty() == options.trust_host.empty();
}

WebKitWebContext* make_context(const Options& options) {
  std::string data_dir = std::string(g_get_user_data_dir()) + "/bench-bare";
  std::string cache_dir = data_dir + "/cache";
  g_mkdir_with_parents(data_dir.c_str(), 0700);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!options.trust_cert.empty()) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(options.trust_cert.c_str(), &error);
    if (!certificate) {
      std::fprintf(stderr, "bench_bare_webview: cannot read %s: %s\n", options.trust_cert.c_str(), error->message);
      g_error_free(error);
    } else {
      webkit_web_context_allow_tls_certificate_for_host(context, certificate, options.trust_host.c_str());
      g_object_unref(certificate);
    }
  }
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  static Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--dist DIR] [--trust-cert FILE --trust-host HOST]\n", argv[0]);
    return 2;
  }
  WebKitWebContext* context = make_context(options);
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, &options, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_maximize(GTK_WINDOW(window));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, (std::string(kOrigin) + "/").c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  gtk_main();
  g_object_unref(context);
  return 0;
}
