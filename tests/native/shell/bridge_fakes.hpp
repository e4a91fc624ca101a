#pragma once
// Fakes for the bridge: where answers go, where tasks run, where events go.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bridge/bridge.hpp"
#include "app/runtime/app_handle.hpp"

namespace pluv::testing {

// Collects every answer sent through the sinks it hands out.
class AnswerLog {
 public:
  struct Sink final : app::ReplySink {
    explicit Sink(std::shared_ptr<AnswerLog> log) : log(std::move(log)) {}
    void send(std::string text) override { log->add(std::move(text)); }
    std::shared_ptr<AnswerLog> log;
  };

  static std::shared_ptr<AnswerLog> make() { return std::make_shared<AnswerLog>(); }
  std::unique_ptr<app::ReplySink> sink(const std::shared_ptr<AnswerLog>& self) { return std::make_unique<Sink>(self); }

  void add(std::string text) {
    std::lock_guard lock(mutex_);
    answers_.push_back(nlohmann::json::parse(text));
    changed_.notify_all();
  }
  std::vector<nlohmann::json> answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  // Waits (at most a few seconds) until `n` answers are in.
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return answers_.size() >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::json> answers_;
};

// Runs nothing by itself: the test decides when queued tasks run.
class ManualRunner final : public app::TaskRunner {
 public:
  void spawn(app::Task task) override { queue.push_back(std::move(task)); }
  void run_all() {
    while (!queue.empty()) {
      auto task = std::move(queue.front());
      queue.pop_front();
      task();
    }
  }
  std::deque<app::Task> queue;
};

class RecordingEmitter final : public app::EventEmitter {
 public:
  bool emit(const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(event, payload);
    return true;
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> events;
};

}  // namespace pluv::testing
