/*
 * Lists serial ports by reading /sys/class/tty. list_ports reads every entry and skips entries
 * with no device link or a parallel-port device. For serial8250 drivers it calls the UART check,
 * which reads the sysfs `type` attribute first and only opens the device when that attribute
 * cannot be read. It returns the /dev paths in sorted order. DirPortLister just returns the sorted
 * entries of one folder. make_system_port_lister picks between the two.
 */
#include "hardware/serial/port_list.hpp"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>

#include "hardware/serial/posix_serial_port.hpp"

namespace pluv::serial {
namespace fs = std::filesystem;

namespace {

// Last element of where a sysfs link points ("serial8250", "ftdi_sio").
std::string link_name(const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  // An empty name on failure never equals a subsystem or driver name, so an unreadable link counts
  // as no match.
  return ec ? std::string() : target.filename().string();
}

// Newer kernels put a tty on a port device of the serial core's own bus;
// the device that tells the hardware apart sits above it.
fs::path hardware_device(const fs::path& device) {
  std::error_code ec;
  fs::path d = fs::canonical(device, ec);
  // If the path cannot be resolved, the unresolved path is returned, and the link reads below just
  // find no match.
  if (ec) return device;
  // Climbs at most four levels, stopping at the first device whose subsystem is not serial-base.
  for (int i = 0; i < 4 && link_name(d / "subsystem") == "serial-base"; ++i) d = d.parent_path();
  return d;
}

PortError from_error_code(const std::error_code& ec) { return PortError::from_errno(ec.value()); }

// The entries of a folder; a folder that cannot be read fails as a whole.
Result<std::vector<fs::path>, PortError> list_dir(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  std::vector<fs::path> out;
  // Stops at the first error; the entries gathered so far are dropped and the error is returned.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) out.push_back(it->path());
  if (ec) return Err{from_error_code(ec)};
  return out;
}

// The whole number a sysfs attribute holds, if it holds one.
std::optional<int> read_number(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, value);
  // getline drops the newline, so "4\n" reads as 4. An empty file or text such as "4 x" gives no
  // number.
  if (ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

Result<int, PortError> query_uart_type(const std::string& device_path) {
  // Non-blocking so the open does not wait for a carrier; the descriptor is closed when fd goes
  // out of scope.
  UniqueFd fd(::open(device_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return Err{PortError::from_errno(errno)};
  serial_struct info{};
  if (::ioctl(fd.get(), TIOCGSERIAL, &info) < 0) return Err{PortError::from_errno(errno)};
  return info.type;
}

Uart serial8250_uart(const fs::path& class_entry, const std::string& device_path) {
  return serial8250_uart_with(class_entry, device_path, query_uart_type);
}

Uart serial8250_uart_with(const fs::path& class_entry, const std::string& device_path, const UartTypeQuery& query) {
  std::optional<int> type = read_number(class_entry / "type");
  if (!type) {
    auto asked = query(device_path);
    // An open or ioctl that fails gives Unknown, and list_ports only leaves out Absent, so such a
    // port stays listed.
    if (!asked) return Uart::Unknown;
    type = asked.value();
  }
  // Only PORT_UNKNOWN means no UART; any other type, even one the sysfs file shows, counts as
  // Present.
  return *type == PORT_UNKNOWN ? Uart::Absent : Uart::Present;
}

SysfsPortLister::SysfsPortLister(fs::path class_dir, fs::path dev_dir, UartCheck check)
    : class_dir_(std::move(class_dir)), dev_dir_(std::move(dev_dir)), check_(std::move(check)) {}

Result<std::vector<std::string>, PortError> SysfsPortLister::list_ports() {
  auto entries = list_dir(class_dir_);
  if (!entries) return Err{entries.error()};
  std::vector<std::string> names;
  for (const fs::path& entry : entries.value()) {
    std::error_code exists_ec;
    // An error while checking counts as no device, so the entry is skipped.
    if (!fs::exists(entry / "device", exists_ec)) continue;  // no hardware behind it
    const fs::path device = hardware_device(entry / "device");
    if (link_name(device / "subsystem") == "parport") continue;
    // The tty's class entry name is its device name: /sys/class/tty/ttyS0 gives /dev/ttyS0.
    const std::string dev_path = (dev_dir_ / entry.filename()).string();
    // Only drivers whose name contains serial8250 are checked; ports of other drivers are listed
    // without opening anything.
    if (link_name(device / "driver").find("serial8250") != std::string::npos &&
        check_(entry, dev_path) == Uart::Absent) {
      continue;
    }
    names.push_back(dev_path);
  }
  // The sort compares text, so /dev/ttyS10 comes before /dev/ttyS2.
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::vector<std::string>, PortError> DirPortLister::list_ports() {
  auto entries = list_dir(dir_);
  if (!entries) return Err{entries.error()};
  std::vector<std::string> names;
  // Every entry is taken, whatever kind of file it is.
  for (const fs::path& entry : entries.value()) names.push_back(entry.string());
  std::sort(names.begin(), names.end());
  return names;
}

std::shared_ptr<PortLister> make_system_port_lister() {
#ifdef SHELL_TEST_SEAMS
  // A variable that is set but empty is ignored, and the sysfs lister is used.
  if (const char* dir = std::getenv("SHELL_TEST_PORT_DIR"); dir != nullptr && *dir != '\0') {
    return std::make_shared<DirPortLister>(dir);
  }
#endif
  return std::make_shared<SysfsPortLister>();
}

}  // namespace pluv::serial
