#include "hardware/serial/serial_manager.hpp"

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/panic.hpp"
#include "hardware/serial/port_list.hpp"
#include "hardware/serial/posix_serial_port.hpp"

namespace pluv::serial {
namespace {

// Runs a callable when the scope ends, however it ends.
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { f_(); }

 private:
  F f_;
};

class SteadyClock final : public Clock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

class DetachedThreads final : public ThreadStarter {
 public:
  bool start(std::function<void()> body) override {
    try {
      std::thread(std::move(body)).detach();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }
};

// A lost event is not the reader's concern: it goes on either way.
void emit_quietly(app::EventEmitter& events, const char* name, const nlohmann::json& payload) {
  try {
    (void)events.emit(name, payload);
  } catch (...) {
  }
}

nlohmann::json bytes_payload(const std::uint8_t* data, std::size_t n) {
  nlohmann::json bytes = nlohmann::json::array();
  for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<unsigned>(data[i]));
  return nlohmann::json{{"bytes", std::move(bytes)}};
}

}  // namespace

SerialDeps SerialDeps::system() {
  return SerialDeps{make_system_port_lister(), std::make_shared<PosixPortFactory>(), std::make_shared<SteadyClock>(),
                    std::make_shared<DetachedThreads>()};
}

SerialManager::SerialManager(std::shared_ptr<app::EventEmitter> events, SerialDeps deps)
    : events_(std::move(events)), deps_(std::move(deps)) {}

bool SerialManager::is_connected() const {
  std::lock_guard lock(mutex_);
  return state_.port_connected;
}

PortStateView SerialManager::port_state() const {
  std::lock_guard lock(mutex_);
  return PortStateView{state_.port_name, state_.last_error, state_.port_connected, state_.connect_in_progress};
}

void SerialManager::drop_port_locked(std::shared_ptr<SerialPort>& released) {
  state_.port_connected = false;
  released = std::move(state_.port_handle);  // leaves the state's handle empty
  state_.connection = 0;
  live_connection_.store(0, std::memory_order_release);
}

void SerialManager::disconnect_port() {
  std::shared_ptr<SerialPort> released;
  {
    std::lock_guard lock(mutex_);
    drop_port_locked(released);
  }
  // Closed here, after the lock is let go: closing a tty can wait for its
  // output to drain, and nobody else should wait behind that.
}

void SerialManager::end_connection(std::uint64_t connection) {
  std::shared_ptr<SerialPort> released;
  std::lock_guard lock(mutex_);
  if (connection != 0 && state_.connection == connection) drop_port_locked(released);
}

Result<Unit, SerialError> SerialManager::connect_port() {
  {
    std::lock_guard lock(mutex_);
    if (state_.port_connected) return Unit{};
    if (state_.connect_in_progress) {
      return Err{SerialError::port_not_connected(state_.last_error.value_or("连接进行中"))};
    }
    state_.connect_in_progress = true;
  }
  std::optional<SerialError> failure;
  // However the attempt ends, the next one must be allowed to run.
  ScopeExit finish([&] {
    std::lock_guard lock(mutex_);
    state_.connect_in_progress = false;
    if (failure) state_.last_error = failure->display();
  });
  Result<Unit, SerialError> result = attempt_connect();
  if (!result) failure = result.error();
  return result;
}

Result<Unit, SerialError> SerialManager::attempt_connect() {
  std::vector<std::string> names;
  // A listing that fails counts as no port at all.
  if (auto listed = deps_.lister->list_ports()) names = std::move(listed).value();
  // With two or more ports there is no telling which is the controller.
  if (names.size() != 1) return Err{SerialError::port_not_connected("未发现可用串口")};
  const std::string& name = names.front();

  auto opened = deps_.factory->open_port(name, kLightControllerLine);
  if (!opened) return Err{SerialError::device_error(opened.error())};
  std::shared_ptr<SerialPort> port = std::move(opened).value();

  // Without a second handle the port still serves writes, only without
  // answers reaching the page.
  std::unique_ptr<SerialPort> reader_port;
  if (auto clone = port->try_clone()) reader_port = std::move(clone).value();

  std::uint64_t connection = 0;
  std::shared_ptr<SerialPort> replaced;
  {
    std::lock_guard lock(mutex_);
    replaced = std::move(state_.port_handle);
    state_.port_handle = std::move(port);
    state_.port_name = name;
    state_.port_connected = true;
    state_.last_error.reset();
    connection = ++state_.connections_made;
    state_.connection = connection;
    live_connection_.store(connection, std::memory_order_release);
  }
  replaced.reset();
  if (reader_port) start_reader(connection, std::move(reader_port));
  return Unit{};
}

void SerialManager::start_reader(std::uint64_t connection, std::unique_ptr<SerialPort> port) {
  // std::function wants a copyable body; the handle rides in a shared box.
  auto handle = std::make_shared<std::unique_ptr<SerialPort>>(std::move(port));
  std::function<void()> body = [owner = weak_from_this(), events = events_, clock = deps_.clock, connection, handle] {
    run_detached_body(kReaderThreadName, [&] { reader_loop(owner, events, clock, connection, std::move(*handle)); });
  };
  // A reader that cannot be started leaves a connection without answers;
  // the box, and with it the second handle, is closed with the body.
  (void)deps_.threads->start(std::move(body));
}

void SerialManager::reader_loop(const std::weak_ptr<SerialManager>& owner,
                                const std::shared_ptr<app::EventEmitter>& events, const std::shared_ptr<Clock>& clock,
                                std::uint64_t connection, std::unique_ptr<SerialPort> port) {
  std::vector<std::uint8_t> buf(kReadChunk, 0);
  std::string failure;
  for (;;) {
    // A connection dropped after a failed write, at exit or by a newer
    // connect retires its reader, whose handle would otherwise keep the
    // exclusive port from being opened again.
    {
      auto manager = owner.lock();
      if (!manager || manager->live_connection_.load(std::memory_order_acquire) != connection) return;
    }
    auto waiting = port->bytes_to_read();
    if (!waiting) {
      failure = waiting.error().description();
      break;
    }
    if (waiting.value() == 0) {
      clock->sleep_for(kReaderIdle);
      continue;
    }
    auto got = port->read(buf);
    if (!got) {
      if (got.error().is_retryable()) continue;
      failure = got.error().io_text();
      break;
    }
    if (got.value() == 0) continue;
    emit_quietly(*events, kReceivedEvent, bytes_payload(buf.data(), got.value()));
  }
  emit_quietly(*events, kErrorEvent, nlohmann::json{{"error", failure}});
  if (auto manager = owner.lock()) manager->end_connection(connection);
}

Result<Unit, SerialError> SerialManager::wait_connected() {
  const Clock::time_point deadline = deps_.clock->now() + kConnectWait;
  for (;;) {
    if (is_connected()) return Unit{};
    if (deps_.clock->now() >= deadline) return connect_port();
    deps_.clock->sleep_for(kConnectPoll);
  }
}

Result<std::size_t, SerialError> SerialManager::write_port(std::span<const std::uint8_t> bytes) {
  if (auto waited = wait_connected(); !waited) return Err{waited.error()};

  std::shared_ptr<SerialPort> port;
  std::uint64_t connection = 0;
  {
    std::unique_lock lock(mutex_);
    write_turn_.wait(lock, [this] { return !state_.write_in_progress; });
    if (!state_.port_handle) return Err{SerialError::port_not_connected("串口未连接")};
    state_.write_in_progress = true;
    port = state_.port_handle;
    connection = state_.connection;
  }
  // The lock is not held across the write and the flush: the exit handling
  // and the reader must never wait behind the port.
  ScopeExit next_writer([this] {
    {
      std::lock_guard lock(mutex_);
      state_.write_in_progress = false;
    }
    write_turn_.notify_all();
  });

  auto written = port->write(bytes);
  if (!written) {
    end_connection(connection);
    return Err{SerialError::operation_failed(written.error())};
  }
  (void)port->flush();  // the count stands even when the flush fails
  return written.value();
}

void SerialManager::monitor_loop() {
  deps_.clock->sleep_for(kFirstMonitorPass);
  while (keep_running.load(std::memory_order_relaxed)) {
    if (!is_connected()) (void)connect_port();
    deps_.clock->sleep_for(kMonitorPause);
  }
}

std::shared_ptr<SerialManager> start_serial_manager_with(std::shared_ptr<app::EventEmitter> events, SerialDeps deps) {
  auto threads = deps.threads;
  auto manager = std::make_shared<SerialManager>(std::move(events), std::move(deps));
  if (!threads->start([manager] { run_detached_body(kMonitorThreadName, [&] { manager->monitor_loop(); }); })) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "failed to spawn thread");
  }
  return manager;
}

std::shared_ptr<SerialManager> start_serial_manager(std::shared_ptr<app::EventEmitter> events) {
  return start_serial_manager_with(std::move(events), SerialDeps::system());
}

}  // namespace pluv::serial
