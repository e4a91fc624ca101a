#pragma once
// What the serial manager needs from a serial port and from the system's
// list of ports. The manager only talks to these interfaces, so its state
// rules can be exercised with fakes; the POSIX implementation lives in
// posix_serial_port.hpp and port_list.hpp.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "hardware/serial/port_error.hpp"

namespace pluv::serial {

// Line settings of an open. Data bits, parity, stop bits and flow control
// are fixed at 8N1 without flow control; only these two vary.
struct LineSettings {
  unsigned baud_rate = 9600;
  // One time-out for reads and writes.
  std::chrono::milliseconds timeout{1000};
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Returns at once with what is waiting (up to buf.size()); with nothing
  // waiting, waits for the first byte up to the time-out, then fails with a
  // time-out error.
  virtual Result<std::size_t, PortError> read(std::span<std::uint8_t> buf) = 0;
  // One write: answers how many bytes the port took before the time-out.
  // Fails when the system fails the write, also after part of the bytes
  // were taken.
  virtual Result<std::size_t, PortError> write(std::span<const std::uint8_t> bytes) = 0;
  // Waits, at most for the time-out, until the written bytes have left.
  virtual Result<Unit, PortError> flush() = 0;
  // Bytes in the input queue.
  virtual Result<std::size_t, PortError> bytes_to_read() = 0;
  // A second handle on the same open port, closed independently.
  virtual Result<std::unique_ptr<SerialPort>, PortError> try_clone() = 0;
};

class PortLister {
 public:
  virtual ~PortLister() = default;
  // Names of the serial ports present, as open_port takes them.
  virtual Result<std::vector<std::string>, PortError> list_ports() = 0;
};

class PortFactory {
 public:
  virtual ~PortFactory() = default;
  virtual Result<std::unique_ptr<SerialPort>, PortError> open_port(const std::string& name,
                                                                   const LineSettings& settings) = 0;
};

}  // namespace pluv::serial
