#pragma once
// The error of one call on a serial port. It keeps the operating system's
// error number (0 for failures this layer detects itself, such as a read
// time-out) and can be written in the two forms callers show: as an I/O
// error ("<message> (os error <n>)") or as a plain description.

#include <string>
#include <utility>

namespace pluv::serial {

class PortError {
 public:
  enum class Kind {
    TimedOut,    // nothing happened within the port's time-out
    WouldBlock,  // the call would have had to wait
    Io,          // any other failure of the operating system
    InvalidInput,
  };

  // Maps an errno value: EAGAIN is would-block, EINTR and ETIMEDOUT are of
  // the time-out kind (the call may simply be made again), the rest are I/O.
  static PortError from_errno(int code);
  static PortError timed_out();
  static PortError invalid_input(std::string message);

  Kind kind() const { return kind_; }
  int os_code() const { return os_code_; }
  bool is_retryable() const { return kind_ == Kind::TimedOut || kind_ == Kind::WouldBlock; }

  // "<system message> (os error <n>)"; just the message when no OS code.
  std::string io_text() const;
  // The message with white space removed at both ends.
  std::string description() const;

 private:
  PortError(Kind kind, int os_code, std::string message)
      : kind_(kind), os_code_(os_code), message_(std::move(message)) {}
  Kind kind_;
  int os_code_;
  std::string message_;
};

// The system's message for an errno value, thread-safe.
std::string os_message(int code);

}  // namespace pluv::serial
