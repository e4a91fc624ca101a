// Which ttys count as serial ports.

#include <gtest/gtest.h>

#include <linux/serial.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "hardware/serial/port_list.hpp"
#include "support/temp_dir.hpp"

namespace pluv::serial {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// A small copy of the sysfs layout: class/tty/<name>/device points at the
// device, whose driver and subsystem links name what it is.
struct FakeSysfs {
  TempDir root;
  fs::path tty() const { return root.path() / "class/tty"; }

  // Creates devices/<dev> with driver and subsystem links to directories named after those values.
  // The shared directories use create_directories, so names like "serial-base" may repeat. Calling
  // this twice with the same dev throws, because the driver link already exists. A dev nested
  // under another, such as "platform/serial8250-new/serial8250:0", places a port inside its
  // controller's directory.
  fs::path device(const std::string& dev, const std::string& driver, const std::string& subsystem) {
    fs::path d = root.path() / "devices" / dev;
    fs::create_directories(d);
    fs::create_directories(root.path() / "drivers" / driver);
    fs::create_directories(root.path() / "subsystems" / subsystem);
    fs::create_directory_symlink(root.path() / "drivers" / driver, d / "driver");
    fs::create_directory_symlink(root.path() / "subsystems" / subsystem, d / "subsystem");
    return d;
  }
  // Several ttys may point at one device, as ttyS0, ttyS1 and ttyS6 all do at the legacy
  // serial8250 device.
  void tty_on(const std::string& name, const fs::path& device) {
    fs::create_directories(tty() / name);
    fs::create_directory_symlink(device, tty() / name / "device");
  }
  // An entry with no device link, the shape that virtual terminals have.
  void virtual_tty(const std::string& name) { fs::create_directories(tty() / name); }
};

// Expected outcomes: ttyS0 and ttyS2 are dropped because their probe answers Absent, ttyPP0 is
// dropped for its parport driver, and tty0, ptmx and console are dropped for having no device
// link. The pnp-backed ttyS4 and ttyS5 are kept without a probe, and the result comes back sorted
// by path.
TEST(SysfsPortListerTest, KeepsRealDevicesOnly) {
  FakeSysfs sys;
  fs::path legacy = sys.device("platform/serial8250", "serial8250", "platform");
  sys.tty_on("ttyS0", legacy);  // registered, but no UART behind it
  sys.tty_on("ttyS1", legacy);
  sys.tty_on("ttyS4", sys.device("pnp/00:05", "serial", "pnp"));
  sys.tty_on("ttyUSB0", sys.device("usb/1-1:1.0", "ftdi_sio", "usb-serial"));
  sys.tty_on("ttyACM0", sys.device("usb/1-2:1.0", "cdc_acm", "usb"));
  // The newer layout: the tty hangs on a port of the serial core's bus.
  sys.device("platform/serial8250-new", "serial8250", "platform");
  sys.device("platform/serial8250-new/serial8250:0", "ctrl", "serial-base");
  sys.tty_on("ttyS2", sys.device("platform/serial8250-new/serial8250:0/serial8250:0.2", "port", "serial-base"));
  sys.tty_on("ttyS3", sys.device("platform/serial8250-new/serial8250:0/serial8250:0.3", "port", "serial-base"));
  sys.device("pnp/00:00", "serial", "pnp");
  sys.device("pnp/00:00/00:00:0", "ctrl", "serial-base");
  sys.tty_on("ttyS5", sys.device("pnp/00:00/00:00:0/00:00:0.0", "port", "serial-base"));
  // Uart::Unknown keeps the port, so an inconclusive check never hides a device.
  sys.tty_on("ttyS6", legacy);  // its check could not tell
  sys.tty_on("ttyPP0", sys.device("parport0", "parport_pc", "parport"));
  sys.virtual_tty("tty0");
  sys.virtual_tty("ptmx");
  sys.virtual_tty("console");

  std::vector<std::string> probed;
  // The probe receives the tty's class entry and the /dev path. The EXPECT checks that the device
  // path is the given device folder joined with the entry's name.
  SysfsPortLister lister(sys.tty(), "/dev", [&](const fs::path& entry, const std::string& path) {
    EXPECT_EQ(entry, sys.tty() / fs::path(path).filename());
    probed.push_back(path);
    if (path == "/dev/ttyS6") return Uart::Unknown;
    // Of the probed ports, only ttyS1 and ttyS3 report a UART, so ttyS0 and ttyS2 drop out.
    return path == "/dev/ttyS1" || path == "/dev/ttyS3" ? Uart::Present : Uart::Absent;
  });
  auto ports = lister.list_ports();
  ASSERT_TRUE(ports.ok());
  EXPECT_EQ(ports.value(), (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS1", "/dev/ttyS3", "/dev/ttyS4",
                                                     "/dev/ttyS5", "/dev/ttyS6", "/dev/ttyUSB0"}));
  // The probe order is not part of the contract, so the list is sorted before it is compared.
  std::sort(probed.begin(), probed.end());
  EXPECT_EQ(probed, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3",
                                              "/dev/ttyS6"}));  // only serial8250 is probed
}

// Only a driver that has said "no UART" leaves a serial8250 port out: in
// the port's sysfs entry, or else answering through the opened device. A
// device that cannot be opened or asked tells nothing.
TEST(Serial8250UartTest, OnlyTheDriverSayingNoUartMeansAbsent) {
  // sysfs_type set to nullopt means no "type" file is written. An answer is either a
  // linux/serial.h port type, where PORT_UNKNOWN means no UART, or the error from opening or
  // asking. A readable sysfs type settles the case without asking, even against the driver, as "0"
  // with PORT_16550A shows. An unparsable one falls back to asking.
  const struct {
    const char* what;
    std::optional<std::string> sysfs_type;  // the entry's "type", if it has one
    Result<int, PortError> answer;          // what the device answers when asked
    Uart expected;
    bool asked;
  } cases[] = {
      {"sysfs shows a 16550A", "4\n", PORT_UNKNOWN, Uart::Present, false},
      {"sysfs shows none", "0\n", PORT_16550A, Uart::Absent, false},
      {"opened, the driver answers a 16550A", std::nullopt, PORT_16550A, Uart::Present, true},
      {"opened, the driver answers none", std::nullopt, PORT_UNKNOWN, Uart::Absent, true},
      {"sysfs type unreadable, the driver answers none", "x\n", PORT_UNKNOWN, Uart::Absent, true},
      {"busy", std::nullopt, Err{PortError::from_errno(EBUSY)}, Uart::Unknown, true},
      {"not ours to open", std::nullopt, Err{PortError::from_errno(EACCES)}, Uart::Unknown, true},
      {"gone", std::nullopt, Err{PortError::from_errno(ENOENT)}, Uart::Unknown, true},
      {"opened, the question refused", std::nullopt, Err{PortError::from_errno(ENOTTY)}, Uart::Unknown, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh entry directory, so one case's "type" file cannot leak into the next.
    TempDir entry;
    if (c.sysfs_type) std::ofstream(entry.path() / "type") << *c.sysfs_type;
    bool asked = false;
    Uart uart = serial8250_uart_with(entry.path(), "/dev/ttyS0", [&](const std::string& path) {
      EXPECT_EQ(path, "/dev/ttyS0");
      asked = true;
      return c.answer;
    });
    EXPECT_EQ(uart, c.expected);
    EXPECT_EQ(asked, c.asked);
  }
}

// ttyS1's "type" of "0" makes it Absent without opening it. ttyS0 has no type, so the default
// check opens the device folder's ttyS0, which does not exist. That gives Unknown, and the port is
// kept.
TEST(SysfsPortListerTest, KeepsASerial8250PortItsCheckCannotOpen) {
  FakeSysfs sys;
  fs::path legacy = sys.device("platform/serial8250", "serial8250", "platform");
  sys.tty_on("ttyS0", legacy);
  sys.tty_on("ttyS1", legacy);
  std::ofstream(sys.tty() / "ttyS1" / "type") << "0\n";
  TempDir dev;  // holds no device: opening ttyS0 fails
  auto ports = SysfsPortLister(sys.tty(), dev.path()).list_ports();
  ASSERT_TRUE(ports.ok());
  EXPECT_EQ(ports.value(), std::vector<std::string>{(dev.path() / "ttyS0").string()});
}

// A missing class folder is an error, not an empty list.
TEST(SysfsPortListerTest, MissingClassFolderFails) {
  TempDir dir;
  SysfsPortLister lister(dir.path() / "nope");
  EXPECT_FALSE(lister.list_ports().ok());
}

TEST(SysfsPortListerTest, ThisMachineListsDevicePaths) {
  auto ports = SysfsPortLister().list_ports();
  ASSERT_TRUE(ports.ok());
  // rfind(prefix, 0) == 0 is a starts-with test.
  for (const std::string& p : ports.value()) EXPECT_EQ(p.rfind("/dev/tty", 0), 0u) << p;
}

// Entries come back as full paths sorted by name, so "a" precedes "b" despite being created later.
// The symlink targets need not exist, since entries are not checked for a device. A missing folder
// fails.
TEST(DirPortListerTest, EveryEntryIsAPortNamedByItsPath) {
  TempDir dir;
  EXPECT_EQ(DirPortLister(dir.path()).list_ports().value(), std::vector<std::string>{});
  fs::create_symlink("/dev/pts/99", dir.path() / "b");
  fs::create_symlink("/dev/pts/98", dir.path() / "a");
  EXPECT_EQ(DirPortLister(dir.path()).list_ports().value(),
            (std::vector<std::string>{(dir.path() / "a").string(), (dir.path() / "b").string()}));
  EXPECT_FALSE(DirPortLister(dir.path() / "gone").list_ports().ok());
}

TEST(SystemPortListerTest, PortFolderOnlyInTestBuilds) {
  TempDir dir;
  fs::create_symlink("/dev/pts/97", dir.path() / "controller");
  ::setenv("SHELL_TEST_PORT_DIR", dir.path().c_str(), 1);
  auto ports = make_system_port_lister()->list_ports();
  ::unsetenv("SHELL_TEST_PORT_DIR");
  ASSERT_TRUE(ports.ok());
#ifdef SHELL_TEST_SEAMS
  EXPECT_EQ(ports.value(), std::vector<std::string>{(dir.path() / "controller").string()});
#else
  // Without the test seams the variable is ignored, so no listed port may lie inside the temporary
  // folder.
  for (const std::string& p : ports.value()) EXPECT_EQ(p.rfind(dir.path().string(), 0), std::string::npos);
#endif
}

}  // namespace
}  // namespace pluv::serial
