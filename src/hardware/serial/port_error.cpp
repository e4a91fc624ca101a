/*
 * Builds PortError values from errno codes, or from failures this layer finds itself, and renders
 * their message in two forms. One form is the trimmed description; the other is the I/O text with
 * " (os error n)" appended when there is an OS code.
 */
#include "hardware/serial/port_error.hpp"

#include <cerrno>
#include <cstring>

namespace pluv::serial {
namespace {

constexpr const char* kSpace = " \t\r\n\v\f";

std::string trim_end(std::string s) {
  // When the text is all white space, find_last_not_of gives npos, npos + 1 wraps to 0, and the
  // whole string is erased.
  s.erase(s.find_last_not_of(kSpace) + 1);
  return s;
}

std::string trim(std::string s) {
  s = trim_end(std::move(s));
  s.erase(0, s.find_first_not_of(kSpace));
  return s;
}

}  // namespace

std::string os_message(int code) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  // A null result is replaced with "Unknown error <code>", so the caller always gets a text.
  return text ? std::string(text) : std::string("Unknown error ") + std::to_string(code);
}

PortError PortError::from_errno(int code) {
  Kind kind = Kind::Io;
  // The two codes are compared separately because some systems give them different values.
  if (code == EAGAIN || code == EWOULDBLOCK) {
    kind = Kind::WouldBlock;
  } else if (code == EINTR || code == ETIMEDOUT) {
    kind = Kind::TimedOut;
  }
  return PortError(kind, code, os_message(code));
}

PortError PortError::timed_out() { return PortError(Kind::TimedOut, 0, "Operation timed out"); }

PortError PortError::invalid_input(std::string message) { return PortError(Kind::InvalidInput, 0, std::move(message)); }

std::string PortError::io_text() const {
  std::string text = trim_end(message_);
  if (os_code_ != 0) {
    text += " (os error " + std::to_string(os_code_) + ")";
  }
  return text;
}

std::string PortError::description() const { return trim(message_); }

}  // namespace pluv::serial
