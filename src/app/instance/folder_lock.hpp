#pragma once
// The data folder's lock, held for as long as its handle lives: flock on a
// file in the folder. The kernel lets it go when the process ends, however
// it ends (a crash, SIGKILL), so a lock is never left behind; and the file
// is never handed to a child process (WebKit's), which could otherwise keep
// it past the app's end.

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
    LockIdentity identity;
    std::optional<long> holder_pid;  // as the holder wrote it; none while it has not yet
  };
  using Attempt = std::variant<FolderLock, Held>;

  // Creates `folder` (and any missing parent, each mode 0700) and the lock
  // file in it (mode 0600) when missing, then takes the lock without
  // waiting and notes this process's id in the file. Errors: the folder or
  // the file cannot be made, opened or locked.
  static Result<Attempt, std::string> try_take(const std::string& folder);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  const LockIdentity& identity() const { return identity_; }

 private:
  FolderLock(int fd, LockIdentity identity) : fd_(fd), identity_(identity) {}
  int fd_ = -1;
  LockIdentity identity_;
};

}  // namespace pluv::app::instance
