// A preloaded library that lets a bench watch a page from inside, in any
// WebKitGTK program, the release shell included, without that program
// carrying a hook of its own:
//
//   LD_PRELOAD=libpluv_page_hook.so PLUV_PAGE_HOOK_SCRIPT=<file.js>
//   PLUV_PAGE_HOOK_OUT=<file> <program>
//
// When the program first loads a URI into a web view, the script is added
// to that view's pages (top frame, before the page's own scripts), and a
// message channel "pluvPageHook" is opened. Every message a page posts on it
// is appended to the out file as one line: the CLOCK_MONOTONIC time at which
// the program received it (seconds, the clock Python's time.monotonic()
// reads) and the message text. The program's own steps are written the same
// way, as "native load-uri", "native load-started", "native load-committed"
// and "native load-finished", so a bench can tell where its time went.
//
// A second channel, "pluvPageHookWait", lets a page wait for the bench: its
// postMessage(name) writes "wait <name>" to the out file and returns a
// promise that resolves, with the file's text, once the file "<out>.<name>"
// exists (the bench writes it when it has done its part, e.g. changed the
// stand-in's data).
//
// With PLUV_PAGE_HOOK_EXTENSIONS naming a folder, the program's web
// processes load the web process extensions found there instead of the
// program's own (the benches' page_heap_extension, which reports the page's
// JavaScript heap, beside a copy of the shell's own module).
//
// With PLUV_PAGE_HOOK_SCHEME_TIMES=1, every answer of the program's custom
// scheme handlers is timed too: "native served <ms> <path>", the time the
// handler took (both the shell's and the bare window's answer before they
// return), so a bench can tell the program's serving from the engine's load.
//
// It wraps webkit_web_view_load_uri and webkit_web_context_register_uri_scheme;
// everything else passes straight through.

#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr const char* kChannel = "pluvPageHook";
constexpr const char* kWaitChannel = "pluvPageHookWait";

std::FILE* out_file() {
  static std::FILE* out = [] {
    const char* path = std::getenv("PLUV_PAGE_HOOK_OUT");
    return path ? std::fopen(path, "a") : nullptr;
  }();
  return out;
}

void write_line(const char* text) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (std::FILE* out = out_file()) {
    std::fprintf(out, "%lld.%09ld %s\n", static_cast<long long>(now.tv_sec), now.tv_nsec, text);
    std::fflush(out);
  }
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  write_line(text ? text : "");
  g_free(text);
}

// A page waiting for the file "<out>.<name>": the reply goes once it exists.
struct Wait {
  std::string file;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

gboolean poll_wait(gpointer data) {
  auto* wait = static_cast<Wait*>(data);
  gchar* text = nullptr;
  if (!g_file_get_contents(wait->file.c_str(), &text, nullptr, nullptr)) return G_SOURCE_CONTINUE;
  JSCValue* value = jsc_value_new_string(wait->context, text);
  webkit_script_message_reply_return_value(wait->reply, value);
  g_object_unref(value);
  g_free(text);
  webkit_script_message_reply_unref(wait->reply);
  g_object_unref(wait->context);
  delete wait;
  return G_SOURCE_REMOVE;
}

gboolean on_wait_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  const char* out = std::getenv("PLUV_PAGE_HOOK_OUT");
  char* name = jsc_value_to_string(value);
  std::string line = std::string("wait ") + (name ? name : "");
  write_line(line.c_str());
  auto* wait = new Wait{std::string(out ? out : "") + "." + (name ? name : ""), webkit_script_message_reply_ref(reply),
                        JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  g_free(name);
  g_timeout_add(2, poll_wait, wait);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      write_line("native load-started");
      break;
    case WEBKIT_LOAD_COMMITTED:
      write_line("native load-committed");
      break;
    case WEBKIT_LOAD_FINISHED:
      write_line("native load-finished");
      break;
    default:
      break;
  }
}

void attach(WebKitWebView* view) {
  // Before the first load: the web process is started for it.
  if (const char* extensions = std::getenv("PLUV_PAGE_HOOK_EXTENSIONS"))
    webkit_web_context_set_web_extensions_directory(webkit_web_view_get_context(view), extensions);
  const char* script_path = std::getenv("PLUV_PAGE_HOOK_SCRIPT");
  if (!script_path) return;
  std::ifstream in(script_path);
  std::stringstream source;
  source << in.rdbuf();
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, (std::string("script-message-received::") + kChannel).c_str(), G_CALLBACK(on_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, kChannel);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kWaitChannel).c_str(),
                   G_CALLBACK(on_wait_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kWaitChannel, nullptr);
  WebKitUserScript* script = webkit_user_script_new(source.str().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

struct SchemeHandler {
  WebKitURISchemeRequestCallback callback;
  gpointer data;
};

double now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void timed_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* handler = static_cast<const SchemeHandler*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  const double start = now_ms();
  handler->callback(request, handler->data);
  char line[64];
  std::snprintf(line, sizeof line, "native served %.3f ", now_ms() - start);
  write_line((line + path).c_str());
}

}  // namespace

extern "C" void webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* scheme,
                                                       WebKitURISchemeRequestCallback callback, gpointer data,
                                                       GDestroyNotify destroy) {
  using Register = void (*)(WebKitWebContext*, const gchar*, WebKitURISchemeRequestCallback, gpointer, GDestroyNotify);
  static auto real = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "webkit_web_context_register_uri_scheme"));
  const char* timed = std::getenv("PLUV_PAGE_HOOK_SCHEME_TIMES");
  if (!timed || std::string(timed) != "1") {
    real(context, scheme, callback, data, destroy);
    return;
  }
  // Lives as long as the program: a scheme is registered once per context.
  auto* handler = new SchemeHandler{callback, data};
  real(context, scheme, timed_scheme_request, handler, nullptr);
}

extern "C" void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  using LoadUri = void (*)(WebKitWebView*, const gchar*);
  static auto real = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  static bool attached = false;
  if (!attached) {
    attached = true;
    write_line("native load-uri");
    attach(view);
  }
  real(view, uri);
}
