#pragma once
// Serial ports on POSIX termios: opened raw at 8N1 without flow control,
// for exclusive use, non-blocking underneath with poll() giving the one
// time-out for reads and writes.

#include <memory>
#include <string>

#include "hardware/serial/serial_port.hpp"

namespace pluv::serial {

// Owns one file descriptor; closes it when released.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

class PosixSerialPort final : public SerialPort {
 public:
  // Opens and configures the port. The DTR and RTS lines are switched off
  // where the device has them (pseudo-terminals have not).
  static Result<std::unique_ptr<SerialPort>, PortError> open(const std::string& name, const LineSettings& settings);

  Result<std::size_t, PortError> read(std::span<std::uint8_t> buf) override;
  Result<std::size_t, PortError> write(std::span<const std::uint8_t> bytes) override;
  Result<Unit, PortError> flush() override;
  Result<std::size_t, PortError> bytes_to_read() override;
  Result<std::unique_ptr<SerialPort>, PortError> try_clone() override;

 private:
  PosixSerialPort(UniqueFd fd, LineSettings settings) : fd_(std::move(fd)), settings_(settings) {}
  UniqueFd fd_;
  LineSettings settings_;
};

class PosixPortFactory final : public PortFactory {
 public:
  Result<std::unique_ptr<SerialPort>, PortError> open_port(const std::string& name,
                                                           const LineSettings& settings) override {
    return PosixSerialPort::open(name, settings);
  }
};

}  // namespace pluv::serial
