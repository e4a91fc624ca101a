#include "app/instance/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::string read_note(int fd) {
  char buf[32];
  const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

void write_note(int fd) {
  // Only the message of a later start reads it; a note that cannot be
  // written leaves that message without a process id, nothing more.
  const std::string note = holder_note(static_cast<long>(::getpid()));
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, note.data(), note.size(), 0);
}

}  // namespace

Result<FolderLock::Attempt, std::string> FolderLock::try_take(const std::string& folder) {
  auto made = make_folder(folder);
  if (!made.ok()) return Err{std::move(made).error()};
  const std::string path = lock_file(folder);
  // No symlink in its place: the lock must be on the folder's own file.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) {
    const int err = errno;
    return Err{"cannot open the lock file " + path + ": " + os_error(err)};
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Err{"cannot read the lock file " + path + ": " + os_error(err)};
  }
  const LockIdentity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  int rc = 0;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      Held held{identity, holder_pid(read_note(fd))};
      ::close(fd);
      return Attempt{held};
    }
    ::close(fd);
    return Err{"cannot lock " + path + ": " + os_error(err)};
  }
  write_note(fd);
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
