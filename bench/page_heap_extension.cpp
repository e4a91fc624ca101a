// A web process extension for the benches, loaded by the page hook
// (page_hook.cpp) into the web process of the program it watches. On
// SIGUSR2 it runs a full, synchronous garbage collection of the page's
// JavaScript and appends to the hook's out file (PLUV_PAGE_HOOK_OUT) the
// line "web heap <bytes> objects <count>": the heap's size after the
// collection, the number the page can read nowhere itself.
//
// Not SIGUSR1: JavaScriptCore suspends threads with it to scan their stacks
// during a collection. A handler of ours in its place leaves the collector
// waiting for a thread that never stops, and the page hangs at the first
// collection that needs it.

#include <JavaScriptCore/JavaScript.h>
#include <glib-unix.h>
#include <webkit2/webkit-web-extension.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// Exported by JavaScriptCore for debugging tools; declared here because no
// public header carries them.
extern "C" {
void JSSynchronousGarbageCollectForDebugging(JSContextRef);
JSObjectRef JSGetMemoryUsageStatistics(JSContextRef);
}

namespace {

WebKitWebPage* g_page = nullptr;

double number_field(JSContextRef context, JSObjectRef object, const char* name) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSValueRef value = JSObjectGetProperty(context, object, key, nullptr);
  JSStringRelease(key);
  return value ? JSValueToNumber(context, value, nullptr) : -1;
}

gboolean on_heap_signal(gpointer) {
  if (!g_page) return G_SOURCE_CONTINUE;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(g_page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSSynchronousGarbageCollectForDebugging(context);
  JSObjectRef stats = JSGetMemoryUsageStatistics(context);
  const char* path = std::getenv("PLUV_PAGE_HOOK_OUT");
  if (std::FILE* out = path ? std::fopen(path, "a") : nullptr) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(out, "%lld.%09ld web heap %.0f objects %.0f\n", static_cast<long long>(now.tv_sec), now.tv_nsec,
                 number_field(context, stats, "heapSize"), number_field(context, stats, "objectCount"));
    std::fclose(out);
  }
  return G_SOURCE_CONTINUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) { g_page = page; }

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_unix_signal_add(SIGUSR2, on_heap_signal, nullptr);
}
