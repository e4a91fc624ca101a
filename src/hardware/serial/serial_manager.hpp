#pragma once
// The native side's one piece of shared state for the light controller's
// serial port: finds and opens the port by itself (monitor thread), writes
// what the page sends, and turns what the controller answers into events
// (reader thread).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "app/runtime/event_emitter.hpp"
#include "base/result.hpp"
#include "hardware/serial/serial_error.hpp"
#include "hardware/serial/serial_port.hpp"

namespace pluv::serial {

using namespace std::chrono_literals;

// Monotonic time and sleeping; tests replace it to run waits instantly.
class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual time_point now() = 0;
  virtual void sleep_for(std::chrono::milliseconds d) = 0;
};

// Starts a detached thread running body; false when no thread could be made.
class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;
  virtual bool start(std::function<void()> body) = 0;
};

// Everything the manager reaches outside itself.
struct SerialDeps {
  std::shared_ptr<PortLister> lister;
  std::shared_ptr<PortFactory> factory;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<ThreadStarter> threads;

  // sysfs (or the test folder), termios, steady_clock, std::thread.
  static SerialDeps system();
};

inline constexpr auto kFirstMonitorPass = 500ms;
inline constexpr auto kMonitorPause = 5000ms;
inline constexpr auto kConnectWait = 15000ms;
inline constexpr auto kConnectPoll = 100ms;
inline constexpr auto kReaderIdle = 10ms;
inline constexpr std::size_t kReadChunk = 1024;
inline constexpr LineSettings kLightControllerLine{9600, 1000ms};

// Names in reports of a failure that ends one of the two threads.
inline constexpr const char* kMonitorThreadName = "serial-monitor";
inline constexpr const char* kReaderThreadName = "serial-reader";

inline constexpr const char* kReceivedEvent = "serial:received";
inline constexpr const char* kErrorEvent = "serial:error";

// A copy of the port state, for tests and diagnostics.
struct PortStateView {
  std::optional<std::string> port_name;
  std::optional<std::string> last_error;
  bool port_connected = false;
  bool connect_in_progress = false;
};

// Always owned by a shared_ptr: reader threads keep a weak reference.
class SerialManager : public std::enable_shared_from_this<SerialManager> {
 public:
  SerialManager(std::shared_ptr<app::EventEmitter> events, SerialDeps deps);

  // Cleared once, at exit; the monitor thread ends at its next pass.
  std::atomic<bool> keep_running{true};

  // Opens the one port present, unless connected already. A second attempt
  // while one runs is refused at once.
  Result<Unit, SerialError> connect_port();
  bool is_connected() const;
  // Marks the manager not connected and closes its handle to the port.
  void disconnect_port();
  // Gives the monitor 15 s to connect, then tries once itself.
  Result<Unit, SerialError> wait_connected();
  // Waits for a connection, then one write and a flush. Overlapping calls
  // write one after another; a failed write drops the port.
  Result<std::size_t, SerialError> write_port(std::span<const std::uint8_t> bytes);
  // Body of the monitor thread.
  void monitor_loop();

  PortStateView port_state() const;

 private:
  struct PortState {
    std::optional<std::string> port_name;
    std::optional<std::string> last_error;
    std::shared_ptr<SerialPort> port_handle;
    bool port_connected = false;
    bool connect_in_progress = false;
    // Identity of the open connection (0: none), so a reader or a failed
    // write only ever ends the connection it belonged to.
    std::uint64_t connection = 0;
    std::uint64_t connections_made = 0;
    // One write at a time, without holding the lock across the I/O.
    bool write_in_progress = false;
  };

  Result<Unit, SerialError> attempt_connect();
  void start_reader(std::uint64_t connection, std::unique_ptr<SerialPort> port);
  // Drops the connection if it is still the current one.
  void end_connection(std::uint64_t connection);
  void drop_port_locked(std::shared_ptr<SerialPort>& released);
  // The shared handles are the thread body's own, alive while it runs.
  static void reader_loop(const std::weak_ptr<SerialManager>& owner, const std::shared_ptr<app::EventEmitter>& events,
                          const std::shared_ptr<Clock>& clock, std::uint64_t connection,
                          std::unique_ptr<SerialPort> port);

  const std::shared_ptr<app::EventEmitter> events_;
  const SerialDeps deps_;
  mutable std::mutex mutex_;
  std::condition_variable write_turn_;
  PortState state_;
  // Mirrors state_.connection (written under mutex_) so a reader can see,
  // without waiting behind a write, that its connection is gone.
  std::atomic<std::uint64_t> live_connection_{0};
};

// Creates the one manager and starts its monitor thread. Throws
// std::system_error ("failed to spawn thread") when the thread cannot be
// started. Not overloaded, so the name converts to a std::function.
std::shared_ptr<SerialManager> start_serial_manager(std::shared_ptr<app::EventEmitter> events);
// The same on the given ports, clock and threads.
std::shared_ptr<SerialManager> start_serial_manager_with(std::shared_ptr<app::EventEmitter> events, SerialDeps deps);

}  // namespace pluv::serial
