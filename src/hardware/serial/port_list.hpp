#pragma once
// Listing the serial ports present.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "hardware/serial/serial_port.hpp"

namespace pluv::serial {

// What is known of the UART behind a port of the serial8250 driver. That
// driver registers its ports whether or not the hardware exists, so such a
// port is left out of the list, but only once its driver has said that no
// UART is there: a port that cannot be asked (held by another program, not
// ours to open) still counts.
enum class Uart { Present, Absent, Unknown };

// The UART type (PORT_UNKNOWN: none) that the driver answers through the
// opened device, or why the open or the question failed.
using UartTypeQuery = std::function<Result<int, PortError>(const std::string& device_path)>;
Result<int, PortError> query_uart_type(const std::string& device_path);

// The check of one serial8250 port: the type that the driver shows in the
// port's sysfs entry, which anyone may read without opening the device
// (opening it raises its modem lines, and fails while another program holds
// it); where the entry shows none, the type asked through the device.
Uart serial8250_uart(const std::filesystem::path& class_entry, const std::string& device_path);
// The same with the device asked through `query`.
Uart serial8250_uart_with(const std::filesystem::path& class_entry, const std::string& device_path,
                          const UartTypeQuery& query);

using UartCheck = std::function<Uart(const std::filesystem::path& class_entry, const std::string& device_path)>;

// Every tty of the system that sits on a device (virtual consoles and
// pseudo-terminals do not), named by its /dev path, in name order.
class SysfsPortLister final : public PortLister {
 public:
  explicit SysfsPortLister(std::filesystem::path class_dir = "/sys/class/tty", std::filesystem::path dev_dir = "/dev",
                           UartCheck check = serial8250_uart);
  Result<std::vector<std::string>, PortError> list_ports() override;

 private:
  std::filesystem::path class_dir_;
  std::filesystem::path dev_dir_;
  UartCheck check_;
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
