#pragma once
// Listing the serial ports present.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "hardware/serial/serial_port.hpp"

namespace pluv::serial {

// Whether a port of the serial8250 driver has a UART behind it. That driver
// registers its ports whether or not the hardware exists.
using HardwareProbe = std::function<bool(const std::string& device_path)>;
bool serial8250_has_uart(const std::string& device_path);

// Every tty of the system that sits on a device (virtual consoles and
// pseudo-terminals do not), named by its /dev path, in name order.
class SysfsPortLister final : public PortLister {
 public:
  explicit SysfsPortLister(std::filesystem::path class_dir = "/sys/class/tty", std::filesystem::path dev_dir = "/dev",
                           HardwareProbe probe = serial8250_has_uart);
  Result<std::vector<std::string>, PortError> list_ports() override;

 private:
  std::filesystem::path class_dir_;
  std::filesystem::path dev_dir_;
  HardwareProbe probe_;
};

// The entries of one folder are the ports, named by their paths, in name
// order. Test builds use it for pseudo-terminal stand-ins of the device.
class DirPortLister final : public PortLister {
 public:
  explicit DirPortLister(std::filesystem::path dir) : dir_(std::move(dir)) {}
  Result<std::vector<std::string>, PortError> list_ports() override;

 private:
  std::filesystem::path dir_;
};

// The machine's port list. A test build takes the folder named by
// SHELL_TEST_PORT_DIR instead when that is set; a release build reads no
// environment.
std::shared_ptr<PortLister> make_system_port_lister();

}  // namespace pluv::serial
