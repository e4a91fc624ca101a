#include "app/runtime/context_thread.hpp"

#include <pthread.h>

#include <exception>
#include <string>

#include "base/panic.hpp"

namespace pluv::app {

namespace {

struct Job {
  const std::function<void()>* body;
  bool ok = false;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<Job*>(arg);
  set_current_thread_name(kContextThreadName);
  try {
    (*job->body)();
    job->ok = true;
  } catch (const ThreadPanic&) {
    // Reported where it happened.
  } catch (const std::exception& e) {
    write_panic_report(e.what());
  } catch (...) {
    write_panic_report("unknown exception");
  }
  return nullptr;
}

}  // namespace

bool run_on_context_thread(const std::function<void()>& body) {
  Job job{&body};
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  if (started) {
    started = pthread_attr_setstacksize(&attr, kContextStackSize) == 0 &&
              pthread_create(&thread, &attr, context_thread_main, &job) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) panic("unable to create thread with 8MiB stack");
  if (pthread_join(thread, nullptr) != 0) panic("unable to join the application context thread");
  return job.ok;
}

}  // namespace pluv::app
