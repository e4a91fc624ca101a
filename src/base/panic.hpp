#pragma once
// Unrecoverable errors. A broken invariant or a system call that must not
// fail ends with a one-line report on standard error naming the thread, the
// source location and the message:
//
//   thread 'main' panicked at src/app/run_app.cpp:42:7: <message>
//
// On the main thread the process then ends with exit code 101 (there is no
// caller that could do anything better, and inside a GTK or WebKit callback
// nothing can be passed on anyway). On any other thread the thread unwinds
// with ThreadPanic; its entry function catches it and ends.

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace pluv {

// Exit code of every unrecoverable end of the process.
inline constexpr int kPanicExitCode = 101;

// Thrown on threads other than main after the report has been written.
struct ThreadPanic {
  std::string message;
};

// Name used in reports: "main" for the process's first thread, else the name
// given with set_current_thread_name, else the system's name for the thread.
std::string current_thread_name();

// Names the calling thread for reports and for the system (ps, gdb).
void set_current_thread_name(std::string_view name);

// True on the process's first thread.
bool on_main_thread();

// Writes the report line only.
void write_panic_report(std::string_view message, std::source_location where = std::source_location::current());

// The top of a detached thread's body: names the thread, runs `body`, and
// turns anything that escapes it into the report above (thread name, the
// place of this call, the message) instead of ending the whole process.
// Only this thread ends; a ThreadPanic has been reported already.
void run_detached_body(std::string_view thread_name, const std::function<void()>& body,
                       std::source_location where = std::source_location::current());

[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// Ends the process at once, after stdio has been flushed. Static destructors
// do not run: detached threads (serial monitor and reader, task workers) may
// still be using shared state when the process ends.
[[noreturn]] void end_process(int code);

}  // namespace pluv
