/*
 * Fakes for the serial manager's port, its lister and opener, its clock and its thread starter,
 * plus an emitter that records events. Every FakePort that FakeSystem opens or clones shares one
 * FakeDevice, whose mutex guards the scripted input, failures, hooks and counters, so a test can
 * count live handles across clones. FakeClock moves time only inside sleep_for and then calls
 * on_sleep, so a test can change state at a chosen sleep. QueuedThreads stores bodies instead of
 * running them, so the test runs each on its own thread with run_next, in start order. Rig wires
 * all of these into a SerialManager that has not been started.
 */
#pragma once
// Stand-ins for the port, the port list, time and threads, so the serial
// manager's rules run deterministically and without real sleeping.

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/runtime/event_emitter.hpp"
#include "hardware/serial/serial_manager.hpp"

namespace pluv::serial::testing {

using Bytes = std::vector<std::uint8_t>;

// One device behind every handle opened on it.
struct FakeDevice {
  // Guards every field below; each FakePort method and the two helpers here take it before
  // touching them.
  std::mutex mu;
  Bytes input;                             // what the controller has sent
  // Each read pops one failure from the front and returns it before any input is delivered, so
  // queued failures come out in order ahead of the data.
  std::deque<PortError> read_failures;     // next reads fail with these
  std::optional<PortError> query_failure;  // bytes-waiting query fails
  std::optional<PortError> write_failure;
  // When set, each write records and answers min(size, limit) bytes; a limit of 2 with a 3-byte
  // frame gives 2.
  std::optional<std::size_t> write_limit;  // the port takes at most this many
  // Both hooks are copied under the lock and run after it is released, so a hook may block or
  // touch the device without deadlocking.
  std::function<void()> during_write;      // runs inside each write call
  std::function<void()> during_query;      // runs inside each bytes-waiting query
  // Makes try_clone fail with EMFILE, so the manager gets no second handle.
  bool clone_fails = false;
  // One entry per successful write with the bytes taken; an empty write adds an empty entry.
  std::vector<Bytes> writes;
  int flushes = 0;
  // Raised by each FakePort constructor and lowered by its destructor, so it counts live handles,
  // clones included.
  int open_handles = 0;

  // Appends the whole chunk under the lock, so a concurrent bytes_to_read or read sees all of it
  // or none.
  void send(const Bytes& b) {
    std::lock_guard lock(mu);
    input.insert(input.end(), b.begin(), b.end());
  }
  int handles() {
    std::lock_guard lock(mu);
    return open_handles;
  }
};

// A handle on the shared device; clones get the same device, so all handles see one input queue
// and one set of counters.
class FakePort final : public SerialPort {
 public:
  explicit FakePort(std::shared_ptr<FakeDevice> d) : d_(std::move(d)) {
    std::lock_guard lock(d_->mu);
    ++d_->open_handles;
  }
  ~FakePort() override {
    std::lock_guard lock(d_->mu);
    --d_->open_handles;
  }
  // Scripted failures come first; otherwise it moves up to buf.size() bytes from the front of
  // input, answering 0 rather than an error when input is empty.
  Result<std::size_t, PortError> read(std::span<std::uint8_t> buf) override {
    std::lock_guard lock(d_->mu);
    if (!d_->read_failures.empty()) {
      PortError e = d_->read_failures.front();
      d_->read_failures.pop_front();
      return Err{e};
    }
    std::size_t n = std::min(buf.size(), d_->input.size());
    std::copy_n(d_->input.begin(), n, buf.begin());
    d_->input.erase(d_->input.begin(), d_->input.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  // The hook runs first and unlocked; then a set write_failure fails the whole write and records
  // nothing.
  Result<std::size_t, PortError> write(std::span<const std::uint8_t> bytes) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(d_->mu);
      hook = d_->during_write;
    }
    if (hook) hook();
    std::lock_guard lock(d_->mu);
    if (d_->write_failure) return Err{*d_->write_failure};
    std::size_t n = std::min(bytes.size(), d_->write_limit.value_or(bytes.size()));
    d_->writes.emplace_back(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  // Only counts; it never fails.
  Result<Unit, PortError> flush() override {
    std::lock_guard lock(d_->mu);
    ++d_->flushes;
    return Unit{};
  }
  // A hook that throws escapes to the caller before any lock is taken; otherwise it answers the
  // scripted failure or the bytes waiting.
  Result<std::size_t, PortError> bytes_to_read() override {
    std::function<void()> hook;
    {
      std::lock_guard lock(d_->mu);
      hook = d_->during_query;
    }
    if (hook) hook();
    std::lock_guard lock(d_->mu);
    if (d_->query_failure) return Err{*d_->query_failure};
    return d_->input.size();
  }
  // A failed clone answers EMFILE; a successful one builds a new FakePort, which raises
  // open_handles.
  Result<std::unique_ptr<SerialPort>, PortError> try_clone() override {
    if (d_->clone_fails) return Err{PortError::from_errno(EMFILE)};
    return std::unique_ptr<SerialPort>(std::make_unique<FakePort>(d_));
  }

 private:
  std::shared_ptr<FakeDevice> d_;
};

// The ports present and how opening them goes.
class FakeSystem final : public PortLister, public PortFactory {
 public:
  std::vector<std::string> ports;
  bool list_fails = false;
  std::optional<PortError> open_failure;
  std::function<void()> during_list;  // runs inside each listing
  // Every port opened gets a FakePort on this one device.
  std::shared_ptr<FakeDevice> device = std::make_shared<FakeDevice>();
  // Counted before the hook and the failure check, so failing and throwing listings count too.
  int listings = 0;
  std::vector<std::string> opened;
  std::optional<LineSettings> last_settings;

  Result<std::vector<std::string>, PortError> list_ports() override {
    ++listings;
    if (during_list) during_list();
    if (list_fails) return Err{PortError::from_errno(ENOENT)};
    return ports;
  }
  // Name and settings are recorded only when opening succeeds.
  Result<std::unique_ptr<SerialPort>, PortError> open_port(const std::string& name,
                                                           const LineSettings& settings) override {
    if (open_failure) return Err{*open_failure};
    opened.push_back(name);
    last_settings = settings;
    return std::unique_ptr<SerialPort>(std::make_unique<FakePort>(device));
  }
};

// Time moves only when someone sleeps; a hook can act at each sleep.
class FakeClock final : public Clock {
 public:
  // Every requested duration, in order; its size is the 1-based count handed to on_sleep.
  std::vector<std::chrono::milliseconds> sleeps;
  std::function<void(std::size_t sleep_count)> on_sleep;

  time_point now() override {
    std::lock_guard lock(mu_);
    return now_;
  }
  // Time advances and the sleep is recorded under the lock; on_sleep runs after release, so it may
  // call back into the manager or the clock.
  void sleep_for(std::chrono::milliseconds d) override {
    std::size_t count;
    {
      std::lock_guard lock(mu_);
      now_ += d;
      sleeps.push_back(d);
      count = sleeps.size();
    }
    if (on_sleep) on_sleep(count);
  }
  // now_ starts at the clock's epoch, so this is the total slept so far.
  std::chrono::milliseconds elapsed() {
    std::lock_guard lock(mu_);
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - time_point{});
  }

 private:
  std::mutex mu_;
  time_point now_{};
};

// Keeps thread bodies for the test to run on its own thread, in order.
class QueuedThreads final : public ThreadStarter {
 public:
  // When set, start answers false, drops the body and leaves started unchanged.
  bool refuse = false;
  std::deque<std::function<void()>> bodies;
  int started = 0;

  bool start(std::function<void()> body) override {
    if (refuse) return false;
    ++started;
    bodies.push_back(std::move(body));
    return true;
  }
  // Runs the oldest body on the caller's thread; bodies must not be empty.
  void run_next() {
    auto body = std::move(bodies.front());
    bodies.pop_front();
    body();
  }
};

class RecordingEmitter final : public app::EventEmitter {
 public:
  // Records first and notifies after unlocking; it always answers success.
  bool emit(const std::string& event, const nlohmann::json& payload) override {
    {
      std::lock_guard lock(mu_);
      events_.emplace_back(event, payload);
    }
    cv_.notify_all();
    return true;
  }
  std::vector<std::pair<std::string, nlohmann::json>> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  // Waits (really) until n events have come, or the limit passes.
  bool wait_for(std::size_t n, std::chrono::milliseconds limit) {
    // Answers false if the limit passes before n events have arrived.
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return events_.size() >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

// A manager on fakes, not yet started.
struct Rig {
  // The same FakeSystem serves as both lister and opener.
  std::shared_ptr<FakeSystem> sys = std::make_shared<FakeSystem>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<QueuedThreads> threads = std::make_shared<QueuedThreads>();
  std::shared_ptr<RecordingEmitter> events = std::make_shared<RecordingEmitter>();
  // Nothing runs until a test calls connect_port, monitor_loop or a queued body.
  std::shared_ptr<SerialManager> manager =
      std::make_shared<SerialManager>(events, SerialDeps{sys, sys, clock, threads});
};

}  // namespace pluv::serial::testing
