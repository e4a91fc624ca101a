/*
 * guarded turns any exception into a panic report carrying the caller's source location, then ends
 * the process with kPanicExitCode. post_to_main boxes a callable as a one-shot idle source on the
 * default main context, and run_on_main runs it inline when already on the loop thread.
 */
#include "platform/gtk/main_thread.hpp"

#include <glib.h>

#include <exception>
#include <string>

#include "base/panic.hpp"

namespace pluv::platform {

void guarded(const std::function<void()>& fn, std::source_location where) {
  try {
    fn();
  } catch (const std::exception& e) {
    write_panic_report(e.what(), where);
    end_process(kPanicExitCode);
  } catch (...) {
    write_panic_report("unknown exception", where);
    end_process(kPanicExitCode);
  }
}

void post_to_main(std::function<void()> fn) {
  // The box is deleted by the destroy notify once the idle source is gone, after its single run.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guarded(*static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_on_main(std::function<void()> fn) {
  if (on_main_thread())
    fn();
  else
    post_to_main(std::move(fn));
}

}  // namespace pluv::platform
