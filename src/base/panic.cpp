/*
 * Writes panic reports and ends either the process or the current thread. A thread's name is kept
 * in a thread-local string set through set_current_thread_name, and reports prefer it over the
 * kernel's truncated name. panic writes the report, then ends the process on the main thread or
 * throws ThreadPanic on any other thread. run_detached_body catches that ThreadPanic without
 * reporting it a second time.
 */
#include "base/panic.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace pluv {

namespace {
thread_local std::string t_thread_name;
}

// On Linux the first thread's kernel thread id equals the process id.
bool on_main_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

std::string current_thread_name() {
  if (on_main_thread()) return "main";
  if (!t_thread_name.empty()) return t_thread_name;
  char buf[32] = {};
  // Reached for threads never named through set_current_thread_name; an empty system name counts
  // as none.
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) == 0 && buf[0] != '\0') return buf;
  return "<unnamed>";
}

void set_current_thread_name(std::string_view name) {
  t_thread_name.assign(name);
  // The kernel keeps at most 15 bytes; the report uses the full name.
  std::string shortened(name.substr(0, 15));
  // The main thread's system name is left as it is, since its reports say "main" whatever it is
  // called.
  if (!on_main_thread()) pthread_setname_np(pthread_self(), shortened.c_str());
}

void write_panic_report(std::string_view message, std::source_location where) {
  std::string line = "thread '" + current_thread_name() + "' panicked at " + where.file_name() + ":" +
                     std::to_string(where.line()) + ":" + std::to_string(where.column()) + ": ";
  line.append(message);
  line.push_back('\n');
  // One write so that reports of two threads never interleave inside a line.
  std::fflush(stderr);
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

void run_detached_body(std::string_view thread_name, const std::function<void()>& body, std::source_location where) {
  set_current_thread_name(thread_name);
  try {
    body();
  } catch (const ThreadPanic&) {
    // Reported where it was raised.
  } catch (const std::exception& e) {
    write_panic_report(e.what(), where);
  } catch (...) {
    write_panic_report("unknown exception", where);
  }
}

void panic(std::string_view message, std::source_location where) {
  write_panic_report(message, where);
  if (on_main_thread()) end_process(kPanicExitCode);
  throw ThreadPanic{std::string(message)};
}

void end_process(int code) {
  std::fflush(nullptr);
  // _Exit runs no atexit handlers or static destructors and flushes nothing, hence the flush of
  // every stream just before.
  std::_Exit(code);
}

}  // namespace pluv
