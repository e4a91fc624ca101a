#pragma once
// The data folder's lock, held for as long as its handle lives: flock on
// the folder itself, opened as a directory. The kernel lets it go when the
// process ends, however it ends (a crash, SIGKILL), so a lock is never left
// behind; and the handle is never handed to a child process (WebKit's),
// which could otherwise keep it past the app's end. Nothing is written to
// the folder for it.

#include <optional>
#include <string>
#include <variant>

#include "app/instance/instance_rules.hpp"
#include "base/result.hpp"

namespace pluv::app::instance {

class FolderLock {
 public:
  // The folder is locked by another process.
  struct Held {
    FolderIdentity identity;
    std::optional<long> holder_pid;  // none when the kernel's table of locks does not name it
  };
  using Attempt = std::variant<FolderLock, Held>;

  // Creates `folder` (and any missing parent, each mode 0700) when missing,
  // then takes its lock without waiting. A symlink in its place is
  // followed: the lock is on the folder the web view will use. Errors: the
  // folder cannot be made, opened or locked.
  static Result<Attempt, std::string> try_take(const std::string& folder);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  const FolderIdentity& identity() const { return identity_; }

 private:
  FolderLock(int fd, FolderIdentity identity) : fd_(fd), identity_(identity) {}
  int fd_ = -1;
  FolderIdentity identity_;
};

}  // namespace pluv::app::instance
