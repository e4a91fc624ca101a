#include "hardware/serial/posix_serial_port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace pluv::serial {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

PortError last_os_error() { return PortError::from_errno(errno); }

int to_poll_ms(Clock::duration d) {
  auto ms = std::chrono::ceil<milliseconds>(d).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 1 << 30));
}

bool speed_for(unsigned baud, speed_t& out) {
  struct Row {
    unsigned baud;
    speed_t speed;
  };
  static constexpr Row kRows[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
                                  {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
  for (const Row& r : kRows) {
    if (r.baud == baud) {
      out = r.speed;
      return true;
    }
  }
  return false;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::unique_ptr<SerialPort>, PortError> PosixSerialPort::open(const std::string& name,
                                                                     const LineSettings& settings) {
  speed_t speed{};
  if (!speed_for(settings.baud_rate, speed)) {
    return Err{PortError::invalid_input("Unsupported baud rate " + std::to_string(settings.baud_rate))};
  }
  // Non-blocking so the open does not wait for a carrier; every later wait
  // goes through poll() with the port's time-out.
  UniqueFd fd(::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return Err{last_os_error()};
  if (::ioctl(fd.get(), TIOCEXCL) < 0) return Err{last_os_error()};

  termios t{};
  if (::tcgetattr(fd.get(), &t) < 0) return Err{last_os_error()};
  ::cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  if (::tcsetattr(fd.get(), TCSANOW, &t) < 0) return Err{last_os_error()};
  // tcsetattr succeeds when any part was applied; make sure the speed was.
  termios applied{};
  if (::tcgetattr(fd.get(), &applied) < 0) return Err{last_os_error()};
  if (::cfgetospeed(&applied) != speed || (applied.c_cflag & CSIZE) != CS8) {
    return Err{PortError::invalid_input("The port does not accept the line settings")};
  }

  // Not every device has modem lines; a refusal here is not an error.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)::ioctl(fd.get(), TIOCMBIC, &lines);

  return std::unique_ptr<SerialPort>(new PosixSerialPort(std::move(fd), settings));
}

Result<std::size_t, PortError> PosixSerialPort::read(std::span<std::uint8_t> buf) {
  pollfd p{fd_.get(), POLLIN, 0};
  int rc = ::poll(&p, 1, to_poll_ms(settings_.timeout));
  if (rc < 0) return Err{last_os_error()};
  if (rc == 0) return Err{PortError::timed_out()};
  // On POLLHUP or POLLERR the read below reports what went wrong.
  ssize_t n = ::read(fd_.get(), buf.data(), buf.size());
  if (n < 0) return Err{last_os_error()};
  return static_cast<std::size_t>(n);
}

Result<std::size_t, PortError> PosixSerialPort::write(std::span<const std::uint8_t> bytes) {
  const auto deadline = Clock::now() + settings_.timeout;
  std::size_t taken = 0;
  for (;;) {
    ssize_t n = ::write(fd_.get(), bytes.data() + taken, bytes.size() - taken);
    if (n >= 0) {
      taken += static_cast<std::size_t>(n);
      if (taken == bytes.size()) return taken;
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      // A failed write is a failure even when the port took part of the
      // bytes before: the rest is lost, and the port is not to be trusted.
      return Err{last_os_error()};
    }
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return taken;
    pollfd p{fd_.get(), POLLOUT, 0};
    int rc = ::poll(&p, 1, to_poll_ms(left));
    if (rc < 0 && errno != EINTR) return Err{last_os_error()};
    if (rc == 0) return taken;
  }
}

Result<Unit, PortError> PosixSerialPort::flush() {
  // tcdrain() alone could wait forever on a stalled device, so first wait
  // for the kernel's output queue to empty, within the time-out; what is
  // left then is the hardware's own FIFO.
  const auto deadline = Clock::now() + settings_.timeout;
  // Time of one character on the line (10 bits at the baud rate).
  const auto char_time = std::chrono::microseconds(10'000'000 / settings_.baud_rate);
  for (;;) {
    int queued = 0;
    if (::ioctl(fd_.get(), TIOCOUTQ, &queued) < 0) {
      if (errno == ENOTTY || errno == EINVAL) return Unit{};
      return Err{last_os_error()};
    }
    if (queued <= 0) break;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return Err{PortError::timed_out()};
    auto pause = std::max<Clock::duration>(char_time * queued, milliseconds(1));
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, left));
  }
  if (::tcdrain(fd_.get()) < 0) return Err{last_os_error()};
  return Unit{};
}

Result<std::size_t, PortError> PosixSerialPort::bytes_to_read() {
  int waiting = 0;
  if (::ioctl(fd_.get(), FIONREAD, &waiting) < 0) return Err{last_os_error()};
  return static_cast<std::size_t>(std::max(waiting, 0));
}

Result<std::unique_ptr<SerialPort>, PortError> PosixSerialPort::try_clone() {
  UniqueFd copy(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (copy.get() < 0) return Err{last_os_error()};
  return std::unique_ptr<SerialPort>(new PosixSerialPort(std::move(copy), settings_));
}

}  // namespace pluv::serial
