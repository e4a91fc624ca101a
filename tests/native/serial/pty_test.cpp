// The POSIX port layer and the manager on real pseudo-terminals: the test
// holds the master side and plays the light controller.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "fakes.hpp"
#include "hardware/serial/port_list.hpp"
#include "hardware/serial/posix_serial_port.hpp"
#include "support/temp_dir.hpp"

namespace pluv::serial {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Bytes;

// openpty gives both ends and writes the slave's device name into buf. A failure throws, so a test
// never runs with half a pair.
struct Pty {
  UniqueFd master;
  UniqueFd slave;  // kept open so the pair lives until the test ends
  std::string name;

  Pty() {
    int m = -1, s = -1;
    char buf[128];
    if (::openpty(&m, &s, buf, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    master = UniqueFd(m);
    slave = UniqueFd(s);
    name = buf;
  }
  // Closing both ends makes later operations on a port opened on the slave fail with EIO, as
  // UnplugFailsQueriesAndWrites checks.
  void unplug() {
    master = UniqueFd();
    slave = UniqueFd();
  }
  void send(const Bytes& b) const { ASSERT_EQ(::write(master.get(), b.data(), b.size()), ssize_t(b.size())); }
  // What arrives at the controller within the limit.
  Bytes receive(std::size_t n, std::chrono::milliseconds limit = 2000ms) const {
    Bytes out;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master.get(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      std::uint8_t buf[256];
      ssize_t got = ::read(master.get(), buf, sizeof buf);
      if (got <= 0) break;
      out.insert(out.end(), buf, buf + got);
    }
    return out;
  }
};

// It records the open error's text as a failure and returns nullptr, so the caller's
// ASSERT_TRUE(port) stops the test.
std::unique_ptr<SerialPort> open_ok(const std::string& name, LineSettings settings = {}) {
  auto port = PosixSerialPort::open(name, settings);
  if (!port) ADD_FAILURE() << port.error().io_text();
  return port ? std::move(port).value() : nullptr;
}

// Reads until n bytes came or the limit passed.
Bytes read_n(SerialPort& port, std::size_t n, std::chrono::milliseconds limit = 2000ms) {
  // Retryable errors loop until the deadline, while any other error fails the test and returns
  // what arrived so far.
  Bytes out;
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::uint8_t buf[1024];
  while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
    auto got = port.read(buf);
    if (!got) {
      if (got.error().is_retryable()) continue;
      ADD_FAILURE() << got.error().io_text();
      break;
    }
    out.insert(out.end(), buf, buf + got.value());
  }
  return out;
}

// Default LineSettings must yield 9600 baud, 8 data bits, no parity, one stop bit, no flow
// control, and fully raw input, output and local modes. The settings are read back through the
// master. TIOCGEXCL on the slave reporting 1 shows that the port was opened in exclusive mode.
TEST(PosixPortTest, MasterSees9600EightNoneOneRawExclusive) {
  Pty pty;
  auto port = open_ok(pty.name);
  ASSERT_TRUE(port);
  termios t{};
  ASSERT_EQ(::tcgetattr(pty.master.get(), &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), B9600);
  EXPECT_EQ(::cfgetispeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_TRUE(t.c_cflag & CREAD);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | INPCK), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  int excl = 0;
  ASSERT_EQ(::ioctl(pty.slave.get(), TIOCGEXCL, &excl), 0);
  EXPECT_EQ(excl, 1);
}

// Root may open an exclusive tty anyway, so the check drops that right in
// a child first.
TEST(PosixPortTest, SecondOpenIsRefusedWhileOpen) {
  Pty pty;
  auto port = open_ok(pty.name);
  ASSERT_TRUE(port);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child drops CAP_SYS_ADMIN from its effective set, since on Linux that capability lets an
  // exclusive tty be opened anyway. Its exit code encodes the outcome: 3 for a failed capget, 4
  // for a failed capset, 1 for an unexpected open result, and 0 for EBUSY with the expected text.
  // _exit skips the child's atexit handlers and gtest teardown.
  if (child == 0) {
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (::syscall(SYS_capget, &hdr, caps) != 0) ::_exit(3);
    caps[0].effective &= ~(1u << CAP_SYS_ADMIN);
    if (::syscall(SYS_capset, &hdr, caps) != 0) ::_exit(4);
    auto second = PosixSerialPort::open(pty.name, {});
    ::_exit(!second && second.error().os_code() == EBUSY && second.error().description() == "Device or resource busy"
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PosixPortTest, BytesPassUnchangedBothWays) {
  Pty pty;
  auto port = open_ok(pty.name);
  ASSERT_TRUE(port);
  // Bytes a cooked line would change or act on.
  const Bytes tricky{0x00, 0x0a, 0x0d, 0x03, 0x04, 0x11, 0x13, 0x1a, 0x7f, 0xff, 0x01};
  auto written = port->write(tricky);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value(), tricky.size());
  EXPECT_TRUE(port->flush().ok());
  EXPECT_EQ(pty.receive(tricky.size()), tricky);

  pty.send(tricky);
  auto deadline = std::chrono::steady_clock::now() + 2s;
  // Waits until all eleven bytes are queued, so the counts before and after read_n are exact.
  while (port->bytes_to_read().value() < tricky.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(port->bytes_to_read().value(), tricky.size());
  EXPECT_EQ(read_n(*port, tricky.size()), tricky);
  EXPECT_EQ(port->bytes_to_read().value(), 0u);
}

TEST(PosixPortTest, EmptyWriteTakesNothing) {
  Pty pty;
  auto port = open_ok(pty.name);
  ASSERT_TRUE(port);
  auto written = port->write({});
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value(), 0u);
}

TEST(PosixPortTest, QuietReadTimesOut) {
  Pty pty;
  // The 60 ms time-out replaces the default, and the 55 ms lower bound leaves slack for clock
  // granularity.
  auto port = open_ok(pty.name, LineSettings{9600, 60ms});
  ASSERT_TRUE(port);
  std::uint8_t buf[16];
  auto t0 = std::chrono::steady_clock::now();
  auto got = port->read(buf);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().kind(), PortError::Kind::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 55ms);
}

// Destroying the first handle must not close the clone's access, so reads and writes keep working
// through the second.
TEST(PosixPortTest, SecondHandleOutlivesTheFirst) {
  Pty pty;
  auto port = open_ok(pty.name);
  ASSERT_TRUE(port);
  auto clone = port->try_clone();
  ASSERT_TRUE(clone.ok());
  std::unique_ptr<SerialPort> second = std::move(clone).value();
  port.reset();
  pty.send({0x42});
  EXPECT_EQ(read_n(*second, 1), Bytes{0x42});
  ASSERT_TRUE(second->write(Bytes{0x43}).ok());
  EXPECT_EQ(pty.receive(1), Bytes{0x43});
}

// Both failures carry EIO. description() is the bare system text, while io_text() appends "(os
// error 5)".
TEST(PosixPortTest, UnplugFailsQueriesAndWrites) {
  Pty pty;
  auto port = open_ok(pty.name);
  ASSERT_TRUE(port);
  pty.unplug();
  auto waiting = port->bytes_to_read();
  ASSERT_FALSE(waiting.ok());
  EXPECT_EQ(waiting.error().description(), "Input/output error");
  auto written = port->write(Bytes{1});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().io_text(), "Input/output error (os error 5)");
}

// A missing path gives ENOENT. A regular file opens but fails the terminal setup with ENOTTY.
// mkstemp creates the file, which is removed once the open has been tried.
TEST(PosixPortTest, OpenFailuresDescribeTheCause) {
  auto missing = PosixSerialPort::open("/nonexistent/ttyX", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().description(), "No such file or directory");

  char file[] = "/tmp/serial-not-a-tty-XXXXXX";
  int fd = ::mkstemp(file);
  ASSERT_GE(fd, 0);
  ::close(fd);
  auto not_tty = PosixSerialPort::open(file, {});
  ::unlink(file);
  ASSERT_FALSE(not_tty.ok());
  EXPECT_EQ(not_tty.error().description(), "Inappropriate ioctl for device");
}

// --- the manager on a pty light controller -----------------------------------

// The test build's port folder: each entry links to a pty.
class PortDir {
 public:
  // It links the entry to the pty's slave and returns the path the directory lister will report
  // for it.
  std::string plug(const Pty& pty, const std::string& entry) {
    fs::create_symlink(pty.name, path() / entry);
    return (path() / entry).string();
  }
  void unplug(const std::string& entry) { fs::remove(path() / entry); }
  const fs::path& path() const { return dir_.path(); }

 private:
  test_support::TempDir dir_;
};

// Concatenates the bytes of every "serial:received" event in order and skips other events, so data
// delivered in several events compares as one stream.
Bytes received_bytes(testing::RecordingEmitter& events) {
  Bytes all;
  for (auto& [name, payload] : events.events()) {
    if (name != "serial:received") continue;
    Bytes b = payload.at("bytes").get<Bytes>();
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

// Polls every 5 ms and returns false once the limit passes with done() still false.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(ManagerOnPtyTest, WriteAnswerUnplugReplug) {
  PortDir dir;
  auto events = std::make_shared<testing::RecordingEmitter>();
  SerialDeps deps = SerialDeps::system();
  deps.lister = std::make_shared<DirPortLister>(dir.path());
  auto manager = std::make_shared<SerialManager>(events, deps);

  auto first = std::make_unique<Pty>();
  std::string name = dir.plug(*first, "controller");
  ASSERT_TRUE(manager->connect_port().ok());
  EXPECT_EQ(manager->port_state().port_name, name);

  auto written = manager->write_port(Bytes{0x01, 0x02, 0x03});
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value(), 3u);
  EXPECT_EQ(first->receive(3), (Bytes{0x01, 0x02, 0x03}));

  first->send({0xaa, 0xbb});
  EXPECT_TRUE(wait_until([&] { return received_bytes(*events).size() >= 2; }));
  EXPECT_EQ(received_bytes(*events), (Bytes{0xaa, 0xbb}));

  // Unplug: the reader reports it and ends the connection.
  first->unplug();
  dir.unplug("controller");
  ASSERT_TRUE(wait_until([&] { return !manager->is_connected(); }));
  ASSERT_TRUE(events->wait_for(2, 1000ms));
  auto all = events->events();
  EXPECT_EQ(all.back().first, "serial:error");
  EXPECT_EQ(all.back().second.dump(), R"({"error":"Input/output error"})");
  // With the folder empty, connecting fails with the not-connected, no-port-found message.
  EXPECT_EQ(manager->connect_port().error().display(), "串口未连接: 未发现可用串口");

  // Replug: a new controller on a new pty.
  Pty second;
  dir.plug(second, "controller");
  ASSERT_TRUE(manager->connect_port().ok());
  ASSERT_TRUE(manager->write_port(Bytes{0x7e}).ok());
  EXPECT_EQ(second.receive(1), Bytes{0x7e});
  second.send({0x55});
  EXPECT_TRUE(wait_until([&] { return received_bytes(*events).size() >= 3; }));
  EXPECT_EQ(received_bytes(*events), (Bytes{0xaa, 0xbb, 0x55}));
  // Exactly one new event, the 0x55 delivery, proves that the old connection emitted no further
  // error after the replug.
  EXPECT_EQ(events->events().size(), all.size() + 1);  // no second error

  manager->keep_running = false;
  manager->disconnect_port();
  EXPECT_FALSE(manager->is_connected());
}

// Opens the ports with their own time-out instead of the light controller's.
class PortsWithTimeout final : public PortFactory {
 public:
  explicit PortsWithTimeout(std::chrono::milliseconds timeout) : timeout_(timeout) {}
  Result<std::unique_ptr<SerialPort>, PortError> open_port(const std::string& name,
                                                           const LineSettings& settings) override {
    LineSettings mine = settings;
    mine.timeout = timeout_;
    return PosixSerialPort::open(name, mine);
  }

 private:
  std::chrono::milliseconds timeout_;
};

// 300,000 bytes for a controller that reads nothing: the port takes what the
// pty's buffer holds, then waits. Unplugged meanwhile, the write has failed,
// however much it took; left alone, the time-out ends it with the count
// taken. (The time-out while unplugging is long, so only the unplug can end
// that write; no reader runs, so only the write can drop the port.)
TEST(ManagerOnPtyTest, AStalledWriteAnswersHowItEnded) {
  const struct {
    const char* what;
    bool unplug;
    std::chrono::milliseconds timeout;
  } cases[] = {
      {"unplugged after taking part of the bytes", true, 60'000ms},
      {"the time-out ends it", false, 200ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PortDir dir;
    auto pty = std::make_unique<Pty>();
    dir.plug(*pty, "controller");
    SerialDeps deps = SerialDeps::system();
    deps.lister = std::make_shared<DirPortLister>(dir.path());
    deps.factory = std::make_shared<PortsWithTimeout>(c.timeout);
    // Per the comment above, no reader runs with these threads, so only the stalled write can drop
    // the port.
    deps.threads = std::make_shared<testing::QueuedThreads>();
    auto manager = std::make_shared<SerialManager>(std::make_shared<testing::RecordingEmitter>(), deps);
    ASSERT_TRUE(manager->connect_port().ok());

    // 300,000 bytes is more than the pty buffers, so the write blocks once the buffer fills.
    const Bytes frame(300'000, 0x55);
    std::optional<Result<std::size_t, SerialError>> answer;
    // write_port blocks, so it runs on its own thread while the test unplugs or waits.
    std::thread writer([&] { answer = manager->write_port(frame); });
    if (c.unplug) {
      EXPECT_TRUE(wait_until([&] {
        int taken = 0;
        // FIONREAD on the master shows bytes waiting, proof that the write has started taking data
        // before the unplug.
        return ::ioctl(pty->master.get(), FIONREAD, &taken) == 0 && taken > 0;
      }));
      pty->unplug();
    }
    writer.join();
    ASSERT_TRUE(answer.has_value());
    if (c.unplug) {
      ASSERT_FALSE(answer->ok()) << "answered " << answer->value() << " bytes";
      EXPECT_EQ(answer->error().kind(), SerialError::Kind::OperationFailed);
      EXPECT_EQ(answer->error().display(), "串口操作失败: Input/output error (os error 5)");
      EXPECT_FALSE(manager->is_connected());
    } else {
      ASSERT_TRUE(answer->ok()) << answer->error().display();
      // The count is above zero because the buffer took some bytes. It is below the frame size
      // because the time-out ended the write. The port stays connected after a time-out.
      EXPECT_GT(answer->value(), 0u);
      EXPECT_LT(answer->value(), frame.size());
      EXPECT_TRUE(manager->is_connected());
    }
  }
}

}  // namespace
}  // namespace pluv::serial
