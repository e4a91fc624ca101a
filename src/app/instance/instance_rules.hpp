#pragma once
// One running app per data folder. Two apps on one folder would share the
// page's IndexedDB and the light controller's port, and each would upload
// the same sync queue. The data folder decides: a lock on the folder
// itself is held for the app's life, and the app answers on the session bus
// under a name made from that folder, so a second start finds the app of
// its own folder and no other. The folder is what every app on it shares
// and what none can take away while the page's data is in it (a file in it
// could be deleted, and the next start would lock a new one). This file
// holds the rules; the lock and the bus are elsewhere.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pluv::app::instance {

// Exit statuses of a second start. It runs no app of its own either way.
// 0: the running app has brought its window forward, as asked.
inline constexpr int kExitHandedOver = 0;
// The app runs but its window could not be brought forward (no session bus,
// or the app did not answer there). 75 is EX_TEMPFAIL: starting again once
// that app has ended will work.
inline constexpr int kExitAlreadyRunning = 75;

// The web view's data folder: the user's data directory joined with the
// app's identifier.
std::string data_folder(std::string_view user_data_dir, std::string_view identifier);

// Which folder the lock is on: what the running app and a second start
// both see, however each one spells the folder's path (a symlink, a
// trailing slash, "..").
struct FolderIdentity {
  std::uint64_t device = 0;  // st_dev
  std::uint64_t inode = 0;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// Where the app of one data folder answers on the session bus
// (org.freedesktop.Application at `object_path`).
struct BusAddress {
  std::string name;
  std::string object_path;
};

// "<identifier>.folder_<device>_<inode>" in hex, and its object path.
BusAddress bus_address(std::string_view identifier, FolderIdentity folder);

// The process holding the lock on `folder`, from the kernel's table of
// locks (the text of /proc/locks): the kernel notes the holder as it takes
// the lock, so a second start that finds the folder locked finds its
// holder too, even when the two started at the same moment. None when the
// table names no holder of it: the lock has just been let go, or the
// holder is in another process namespace.
std::optional<long> lock_holder(std::string_view lock_table, FolderIdentity folder);

// What asking the running app to bring its window forward gave.
struct PresentAnswer {
  enum class Kind {
    Presented,   // it answered: its window is in front
    NoBus,       // there is no session bus to ask on
    Unanswered,  // the bus is there but the app did not answer (not on it yet, leaving it, gone)
  };
  Kind kind;
  std::string why;  // for NoBus and Unanswered
};

// What a second start does after one look: the folder was locked by
// another process and the app was asked for its window.
struct SecondStartStep {
  enum class Kind {
    LookAgain,  // the lock may come free, or the app appear on the bus
    End,        // end the process with `exit_code`, writing `message` when it is not empty
  };
  Kind kind;
  int exit_code = 0;
  std::string message;
};

// An app that is starting takes the lock a moment before it is on the bus,
// and one that is closing leaves the bus a moment before it lets the lock
// go; so an unanswered ask is looked at again while `time_left`. With no bus
// there is nobody to wait for, unless no holder was found: then the lock
// was let go after this start found it taken, and may be free now.
SecondStartStep second_start_step(const PresentAnswer& answer, bool time_left, std::string_view folder,
                                  std::optional<long> holder);

}  // namespace pluv::app::instance
