#pragma once
// The error of every serial-link operation. Its display text is what the
// page's write_serial call rejects with.

#include <string>
#include <utility>

#include "hardware/serial/port_error.hpp"

namespace pluv::serial {

class SerialError {
 public:
  enum class Kind {
    PortNotConnected,  // no single port, none open, or another connect runs
    OperationFailed,   // the operating system failed a write
    DeviceError,       // the port could not be opened or configured
  };

  static SerialError port_not_connected(std::string text) {
    return SerialError(Kind::PortNotConnected, std::move(text));
  }
  static SerialError operation_failed(const PortError& io) { return SerialError(Kind::OperationFailed, io.io_text()); }
  static SerialError device_error(const PortError& failure) {
    return SerialError(Kind::DeviceError, failure.description());
  }

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  std::string display() const;

 private:
  SerialError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

}  // namespace pluv::serial
