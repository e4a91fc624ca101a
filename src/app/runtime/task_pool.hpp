#pragma once
// The runtime on which commands run as tasks. Tasks may block their worker
// for seconds (a write waits for the serial port), so the event-loop thread
// only hands them over and never waits for them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace pluv::app {

using Task = std::function<void()>;

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Starts `task` later on some other thread; never blocks the caller.
  virtual void spawn(Task task) = 0;
};

// A fixed set of detached worker threads fed from one queue. Workers live as
// long as the process: at exit nobody waits for a task that is still running.
// A task that throws is reported on standard error and the worker goes on.
class WorkerPool final : public TaskRunner {
 public:
  // Starts `workers` threads (at least one) named "<name>-<n>".
  static std::shared_ptr<WorkerPool> start(std::size_t workers, const char* name);
  void spawn(Task task) override;

  struct Shared;

 private:
  explicit WorkerPool(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

// Worker count of the shell's runtime: the machine's cores, from four (so a
// few writes waiting for a port never hold up other calls) up to eight.
std::size_t default_worker_count();

}  // namespace pluv::app
