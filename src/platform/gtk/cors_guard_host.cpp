/*
 * Connects the shell to the web process CORS guard. load_cors_guard hands the API base URL to the
 * context's web process modules as their initialization data, only when an exemption pattern
 * exists and the guard module file is present. follow_cors_guard hooks a view so that the guard's
 * message, carrying exactly the shell's own pattern, sets the view's CORS allowlist, and the end
 * of its web process clears it again.
 */
#include "platform/gtk/cors_guard_host.hpp"

#include <cstdio>
#include <string>

#include "app/config.hpp"
#include "app/web/cors_exemption.hpp"
#include "platform/gtk/cors_guard.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/test_seams.hpp"
#include "platform/gtk/web_process_modules.hpp"

namespace pluv::platform {

namespace {

// The pattern the web view may exempt; empty when the UI is built for no
// server that names one host plainly.
std::string exemption_pattern() {
  // Recomputed from the compiled server URL on each call, so every check compares against the same
  // value.
  auto exemption = app::CorsExemption::for_server(config::kApiBaseUrl);
  return exemption ? exemption.value().pattern() : std::string();
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
  gboolean handled = FALSE;
  guarded([&] {
    // Other messages leave handled FALSE, so other user-message handlers on the view still receive
    // them.
    if (std::string_view(webkit_user_message_get_name(message)) != kCorsGuardMessage) return;
    // A guard message counts as handled even when rejected below, ending the signal's emission
    // there.
    handled = TRUE;
    GVariant* guarded_pattern = webkit_user_message_get_parameters(message);
    const std::string pattern = exemption_pattern();
    // Only the pattern this shell would set, from a guard that checks it.
    if (pattern.empty() || !guarded_pattern || !g_variant_is_of_type(guarded_pattern, G_VARIANT_TYPE_STRING) ||
        pattern != g_variant_get_string(guarded_pattern, nullptr))
      return;
    // WebKit takes the allowlist as a null-terminated array.
    const gchar* allowlist[] = {pattern.c_str(), nullptr};
    webkit_web_view_set_cors_allowlist(view, allowlist);
    test_seams::note_cors_exemption(pattern);
  });
  return handled;
}

// Returning FALSE lets other handlers of the view's termination signal run too.
gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  guarded([&] {
    webkit_web_view_set_cors_allowlist(view, nullptr);
    test_seams::note_cors_exemption("");
  });
  return FALSE;
}

}  // namespace

void load_cors_guard(WebKitWebContext* context) {
  // With no pattern to exempt, the guard is not loaded at all.
  if (exemption_pattern().empty()) return;
  const std::string module = web_process_module_path(kCorsGuardModule);
  if (!g_file_test(module.c_str(), G_FILE_TEST_IS_REGULAR)) {
    std::fprintf(stderr, "%s: %s is missing: the server's API calls are not exempt from CORS checks\n",
                 std::string(config::kProductName).c_str(), module.c_str());
    return;
  }
  // The modules receive this at initialization, so it must be set before the context starts a web
  // process.
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new_string(std::string(config::kApiBaseUrl).c_str()));
}

void follow_cors_guard(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
}

}  // namespace pluv::platform
