#include "app/runtime/task_pool.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>

#include "base/panic.hpp"

namespace pluv::app {

struct WorkerPool::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Task> queue;
};

namespace {

void worker_loop(const std::shared_ptr<WorkerPool::Shared>& shared, const std::string& name) {
  set_current_thread_name(name);
  for (;;) {
    Task task;
    {
      std::unique_lock lock(shared->mutex);
      shared->wake.wait(lock, [&] { return !shared->queue.empty(); });
      task = std::move(shared->queue.front());
      shared->queue.pop_front();
    }
    try {
      task();
    } catch (const ThreadPanic&) {
      // Already reported; the task has ended, the worker goes on.
    } catch (const std::exception& e) {
      write_panic_report(std::string("task failed: ") + e.what());
    } catch (...) {
      write_panic_report("task failed with an unknown exception");
    }
  }
}

}  // namespace

std::shared_ptr<WorkerPool> WorkerPool::start(std::size_t workers, const char* name) {
  auto shared = std::make_shared<Shared>();
  if (workers == 0) workers = 1;
  for (std::size_t i = 0; i < workers; ++i) {
    std::string thread_name = std::string(name) + "-" + std::to_string(i);
    try {
      std::thread(worker_loop, shared, thread_name).detach();
    } catch (const std::system_error& e) {
      panic(std::string("unable to start a task worker: ") + e.what());
    }
  }
  return std::shared_ptr<WorkerPool>(new WorkerPool(std::move(shared)));
}

void WorkerPool::spawn(Task task) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(std::move(task));
  }
  shared_->wake.notify_one();
}

std::size_t default_worker_count() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 4, 8); }

}  // namespace pluv::app
