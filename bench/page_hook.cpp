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
// reads) and the message text.
//
// It wraps webkit_web_view_load_uri; everything else passes straight through.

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

std::FILE* out_file() {
  static std::FILE* out = [] {
    const char* path = std::getenv("PLUV_PAGE_HOOK_OUT");
    return path ? std::fopen(path, "a") : nullptr;
  }();
  return out;
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  if (std::FILE* out = out_file()) {
    std::fprintf(out, "%lld.%09ld %s\n", static_cast<long long>(now.tv_sec), now.tv_nsec, text ? text : "");
    std::fflush(out);
  }
  g_free(text);
}

void attach(WebKitWebView* view) {
  const char* script_path = std::getenv("PLUV_PAGE_HOOK_SCRIPT");
  if (!script_path) return;
  std::ifstream in(script_path);
  std::stringstream source;
  source << in.rdbuf();
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, (std::string("script-message-received::") + kChannel).c_str(), G_CALLBACK(on_message),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, kChannel);
  WebKitUserScript* script =
      webkit_user_script_new(source.str().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

extern "C" void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  using LoadUri = void (*)(WebKitWebView*, const gchar*);
  static auto real = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  static bool attached = false;
  if (!attached) {
    attached = true;
    attach(view);
  }
  real(view, uri);
}
