/*
 * Locates the module folder beside the running executable and points the web context at it, first
 * warning on standard error when the page channel module is absent.
 */
#include "platform/gtk/web_process_modules.hpp"

#include <cstdio>

#include "app/config.hpp"
#include "platform/gtk/page_channel.hpp"

namespace pluv::platform {

namespace {

// The folder of the running executable.
std::string executable_dir() {
  // The /proc/self/exe link names the executable; if it cannot be read the folder is empty, so the
  // module folder becomes "/web-extensions".
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return {};
  gchar* dir = g_path_get_dirname(exe);
  std::string out(dir);
  g_free(dir);
  g_free(exe);
  return out;
}

std::string module_dir() { return executable_dir() + "/" + std::string(kWebProcessModuleDir); }

}  // namespace

std::string web_process_module_path(std::string_view module) { return module_dir() + "/" + std::string(module); }

void load_web_process_modules(WebKitWebContext* context) {
  const std::string channel = web_process_module_path(kPageChannelModule);
  if (!g_file_test(channel.c_str(), G_FILE_TEST_IS_REGULAR))
    std::fprintf(stderr, "%s: %s is missing: the page cannot call the shell\n",
                 std::string(config::kProductName).c_str(), channel.c_str());
  webkit_web_context_set_web_extensions_directory(context, module_dir().c_str());
}

}  // namespace pluv::platform
