#include "app/instance/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace pluv::app::instance {

namespace {

std::string os_error(int err) { return std::error_code(err, std::generic_category()).message(); }

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Like `mkdir -p -m 0700`: every folder it makes is the user's alone; one
// that is there already is left as it is.
Result<Unit, std::string> make_folder(const std::string& folder) {
  for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0) {
      const int err = errno;
      if (err != EEXIST && !is_folder(part))
        return Err{"cannot create the web view's data folder " + folder + ": " + os_error(err)};
    }
    if (at == std::string::npos) break;
  }
  if (!is_folder(folder)) return Err{"cannot create the web view's data folder " + folder + ": " + os_error(ENOTDIR)};
  return Unit{};
}

// The kernel's table of locks, where a lock's holder is noted as the lock
// is taken; empty when it cannot be read (no /proc), which only leaves the
// message of a second start without the holder's process id.
std::string lock_table() {
  std::ifstream in("/proc/locks");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Result<FolderLock::Attempt, std::string> FolderLock::try_take(const std::string& folder) {
  auto made = make_folder(folder);
  if (!made.ok()) return Err{std::move(made).error()};
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    return Err{"cannot open the web view's data folder " + folder + ": " + os_error(err)};
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Err{"cannot read the web view's data folder " + folder + ": " + os_error(err)};
  }
  const FolderIdentity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  int rc = 0;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Attempt{Held{identity, lock_holder(lock_table(), identity)}};
    return Err{"cannot lock the web view's data folder " + folder + ": " + os_error(err)};
  }
  return Attempt{FolderLock(fd, identity)};
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)), identity_(other.identity_) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    identity_ = other.identity_;
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace pluv::app::instance
