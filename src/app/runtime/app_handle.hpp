#pragma once
// The reference-counted handle of the running application. Copies share one
// application; any thread holding one may emit events, look up shared state
// and start tasks.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/runtime/event_emitter.hpp"
#include "app/runtime/state_registry.hpp"
#include "app/runtime/task_pool.hpp"

namespace pluv::app {

class AppHandle {
 public:
  AppHandle(std::shared_ptr<EventEmitter> emitter, std::shared_ptr<TaskRunner> tasks)
      : shared_(std::make_shared<Shared>(std::move(emitter), std::move(tasks))) {}

  StateRegistry& state() const { return shared_->state; }
  const std::shared_ptr<EventEmitter>& emitter() const { return shared_->emitter; }
  TaskRunner& tasks() const { return *shared_->tasks; }

  bool emit(const std::string& event, const nlohmann::json& payload) const {
    return shared_->emitter->emit(event, payload);
  }

 private:
  struct Shared {
    Shared(std::shared_ptr<EventEmitter> e, std::shared_ptr<TaskRunner> t)
        : emitter(std::move(e)), tasks(std::move(t)) {}
    StateRegistry state;
    std::shared_ptr<EventEmitter> emitter;
    std::shared_ptr<TaskRunner> tasks;
  };
  std::shared_ptr<Shared> shared_;
};

// What the event callback is told. The loop's own events (window moves,
// redraws) are not passed on: nothing in the shell looks at them.
enum class AppEvent {
  Ready,          // the loop runs; window and set-up are done
  ExitRequested,  // the window was asked to close; not refused
  Exit,           // the loop has stopped; the last event
};

}  // namespace pluv::app
