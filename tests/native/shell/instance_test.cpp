// One running app per data folder: the paths, the bus name made from the
// folder, the holder read from the kernel's table of locks, what a second
// start does after each kind of answer, and the lock itself on real
// folders, held and let go by real processes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/instance/folder_lock.hpp"
#include "app/instance/instance_rules.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using pluv::app::instance::BusAddress;
using pluv::app::instance::FolderIdentity;
using pluv::app::instance::FolderLock;
using pluv::app::instance::PresentAnswer;
using pluv::app::instance::SecondStartStep;
namespace instance = pluv::app::instance;

using pluv::test_support::TempDir;

// Reads the whole file into a string, and is used to check that a file the lock failed on was left
// as it was.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps the permission, setuid, setgid and sticky bits and drops the type bits, so a folder
// compares directly with 0700; a failed stat gives 0, which no expected mode equals, so a missing
// path fails the check.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// True only when the attempt succeeded and got the lock itself; an error or a report of another
// holder gives false.
bool taken(const pluv::Result<FolderLock::Attempt, std::string>& attempt) {
  return attempt.ok() && std::holds_alternative<FolderLock>(attempt.value());
}

// Gives the report of who holds the lock, and nullopt both for an error and for a lock this call
// took, so callers assert has_value before reading it.
std::optional<FolderLock::Held> held(const pluv::Result<FolderLock::Attempt, std::string>& attempt) {
  if (!attempt.ok() || !std::holds_alternative<FolderLock::Held>(attempt.value())) return std::nullopt;
  return std::get<FolderLock::Held>(attempt.value());
}

// ------------------------------------------------------------------ rules

TEST(InstanceRules, TheDataFolder) {
  // Each case pairs a user data folder with the folder expected once the app id is appended.
  struct Case {
    const char* user_data_dir;
    const char* folder;
  };
  // A trailing slash gives no doubled separator, and an empty user folder leaves the id directly
  // under the root.
  for (const Case& c : {Case{"/home/clerk/.local/share", "/home/clerk/.local/share/com.vdx.dev"},
                        Case{"/tmp/data/", "/tmp/data/com.vdx.dev"}, Case{"", "/com.vdx.dev"}}) {
    SCOPED_TRACE(c.user_data_dir);
    const std::string folder = instance::data_folder(c.user_data_dir, "com.vdx.dev");
    EXPECT_EQ(folder, c.folder);
  }
}

// What the bus takes as a well-known name and as an object path.
bool valid_bus_name(const std::string& name) {
  // An element may not begin with a digit; the name may be at most 255 characters and needs two or
  // more elements.
  static const std::regex element("[A-Za-z_-][A-Za-z0-9_-]*");
  if (name.empty() || name.size() > 255) return false;
  std::stringstream parts(name);
  std::string part;
  int count = 0;
  // An empty element between two dots fails the pattern, but getline drops a final empty piece,
  // which is why a trailing dot is checked apart below.
  while (std::getline(parts, part, '.')) {
    if (!std::regex_match(part, element)) return false;
    ++count;
  }
  return count >= 2 && name.back() != '.';
}

// Only letters, digits and underscores are allowed between slashes, so the dots and dashes a bus
// name may hold have to be turned into something else here.
bool valid_object_path(const std::string& path) { return std::regex_match(path, std::regex("(/[A-Za-z0-9_]+)+")); }

TEST(InstanceRules, TheBusNameFollowsTheFolderAndIsOneTheBusTakes) {
  // Device 0x803 and inode 0x1a2b give the suffix folder_803_1a2b: both numbers in lowercase hex
  // without padding, appended to the id as a bus name element and as an object path element, with
  // the id's dots becoming slashes in the path.
  const BusAddress small = instance::bus_address("com.vdx.dev", {0x803, 0x1a2b});
  EXPECT_EQ(small.name, "com.vdx.dev.folder_803_1a2b");
  EXPECT_EQ(small.object_path, "/com/vdx/dev/folder_803_1a2b");

  // The zero and all-ones identities test both ends of the range, and the middle three differ from
  // each other in one field only, so five distinct names show that both fields go into the name.
  const FolderIdentity ids[] = {{0, 0}, {0x803, 0x1a2b}, {0x803, 0x1a2c}, {0x804, 0x1a2b}, {~0ULL, ~0ULL}};
  std::set<std::string> names;
  for (const FolderIdentity& id : ids) {
    const BusAddress address = instance::bus_address("com.vdx.dev", id);
    SCOPED_TRACE(address.name);
    EXPECT_TRUE(valid_bus_name(address.name));
    EXPECT_TRUE(valid_object_path(address.object_path));
    EXPECT_EQ(instance::bus_address("com.vdx.dev", id).name, address.name) << "the same folder, the same name";
    names.insert(address.name);
  }
  EXPECT_EQ(names.size(), std::size(ids)) << "another folder, another name";
}

TEST(InstanceRules, TheHolderIsTheProcessWithTheFoldersExclusiveFlockInTheKernelsTable) {
  // The table writes the device as major:minor in hex and the inode in decimal, so this folder
  // appears as fe:01:10953450.
  const FolderIdentity folder{makedev(0xfe, 0x01), 10953450};
  struct Case {
    const char* what;
    const char* table;
    std::optional<long> holder;
  };
  // Only a line whose lock is an exclusive FLOCK that is already granted, on exactly this device
  // and inode, names a holder; POSIX locks, waiter lines marked "->", READ locks, near-miss
  // numbers, a pid of -1 and a cut-off line all give nothing.
  const Case cases[] = {
      {"the holder among others",
       "1: POSIX  ADVISORY  WRITE 77 fe:01:10953450 0 EOF\n"
       "2: FLOCK  ADVISORY  WRITE 4242 fe:01:10953450 0 EOF\n"
       "3: FLOCK  ADVISORY  WRITE 99 fe:01:10953451 0 EOF\n",
       4242},
      {"a waiter is no holder",
       "1: FLOCK  ADVISORY  WRITE 4242 fe:01:10953450 0 EOF\n"
       "1: -> FLOCK  ADVISORY  WRITE 5151 fe:01:10953450 0 EOF\n",
       4242},
      {"only a waiter", "1: -> FLOCK  ADVISORY  WRITE 5151 fe:01:10953450 0 EOF\n", std::nullopt},
      {"the last line without its end", "7: FLOCK  ADVISORY  WRITE 4242 fe:01:10953450 0 EOF", 4242},
      {"a shared lock", "1: FLOCK  ADVISORY  READ 4242 fe:01:10953450 0 EOF\n", std::nullopt},
      {"another device", "1: FLOCK  ADVISORY  WRITE 4242 fe:02:10953450 0 EOF\n", std::nullopt},
      {"another major", "1: FLOCK  ADVISORY  WRITE 4242 fd:01:10953450 0 EOF\n", std::nullopt},
      {"an inode that only begins alike", "1: FLOCK  ADVISORY  WRITE 4242 fe:01:109534500 0 EOF\n", std::nullopt},
      {"another process namespace's holder", "1: FLOCK  ADVISORY  WRITE -1 fe:01:10953450 0 EOF\n", std::nullopt},
      {"no locks", "", std::nullopt},
      {"a torn line", "1: FLOCK  ADVISORY  WRITE 4242 fe:01", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(instance::lock_holder(c.table, folder), c.holder);
  }
  // Devices with a minor number past one byte, as the kernel writes them.
  EXPECT_EQ(instance::lock_holder("1: FLOCK  ADVISORY  WRITE 12 103:10a:5 0 EOF\n", {makedev(0x103, 0x10a), 5}), 12);
}

TEST(InstanceRules, WhatASecondStartDoesAfterEachAnswer) {
  using Kind = PresentAnswer::Kind;
  using Step = SecondStartStep::Kind;
  // time_left says whether another look may still follow; exit_code is checked only when the step
  // ends, and message lists substrings the text must contain.
  struct Case {
    const char* what;
    PresentAnswer answer;
    bool time_left;
    Step step;
    int exit_code;
    std::vector<std::string> message;  // parts the message holds
  };
  const std::string folder = "/home/clerk/.local/share/com.vdx.dev";
  // A presented window ends with status 0 whether or not time is left; a missing bus ends with 75
  // at once, since waiting cannot bring one; an unanswered call looks again while time is left and
  // ends with 75 once it has run out.
  const Case cases[] = {
      {"the window came forward", {Kind::Presented, ""}, true, Step::End, 0, {}},
      {"the window came forward at the last look", {Kind::Presented, ""}, false, Step::End, 0, {}},
      {"no bus: nothing to wait for",
       {Kind::NoBus, "Could not connect: No such file or directory"},
       true,
       Step::End,
       75,
       {"pluv-sass already runs on the data folder " + folder + " (process 1234), so no second app is started",
        "no session bus", "(Could not connect: No such file or directory)"}},
      {"not on the bus yet", {Kind::Unanswered, "no such name"}, true, Step::LookAgain, 0, {}},
      {"still not on the bus",
       {Kind::Unanswered, "Timeout was reached"},
       false,
       Step::End,
       75,
       {"already runs on the data folder " + folder + " (process 1234)", "did not answer on the session bus",
        "(Timeout was reached)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The holder pid 1234 passed here is what the messages name as "(process 1234)".
    const SecondStartStep step = instance::second_start_step(c.answer, c.time_left, folder, 1234);
    EXPECT_EQ(step.kind, c.step);
    if (c.step == Step::End) {
      EXPECT_EQ(step.exit_code, c.exit_code);
    }
    // An empty expected list means the step must carry no message at all.
    if (c.message.empty()) {
      EXPECT_EQ(step.message, "");
    }
    for (const std::string& part : c.message) EXPECT_NE(step.message.find(part), std::string::npos) << step.message;
  }
  // No holder in the table: the lock was let go after it was found taken,
  // so the folder is looked at again; at the last look the holder is not named.
  EXPECT_EQ(instance::second_start_step({Kind::NoBus, "x"}, true, folder, std::nullopt).kind, Step::LookAgain);
  // With no holder known at the last look, the step still ends with 75, but the message names no
  // process.
  const SecondStartStep unnamed = instance::second_start_step({Kind::NoBus, "x"}, false, folder, std::nullopt);
  EXPECT_EQ(unnamed.kind, Step::End);
  EXPECT_EQ(unnamed.exit_code, 75);
  EXPECT_EQ(unnamed.message.find("process"), std::string::npos) << unnamed.message;
  EXPECT_NE(instance::kExitAlreadyRunning, 101) << "not the status of a crash";
}

// ------------------------------------------------------------------- lock

TEST(FolderLock, MakesTheFolderForTheUserAloneAndLocksItWhateverItHoldsOrIsCalled) {
  TempDir tmp;
  const fs::path folder = tmp.path() / "data" / "com.vdx.dev";
  // The optional lets the test drop the lock part way through by resetting it.
  std::optional<pluv::Result<FolderLock::Attempt, std::string>> first(FolderLock::try_take(folder.string()));
  ASSERT_TRUE(taken(*first)) << (first->ok() ? "held" : first->error());
  // Both the missing parent and the folder itself are made with mode 0700.
  EXPECT_EQ(mode_of(tmp.path() / "data"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_TRUE(fs::is_empty(folder)) << "the lock puts nothing into the folder";
  // The identity is kept to compare with what a second attempt reports.
  const FolderIdentity mine = std::get<FolderLock>(first->value()).identity();

  // Whatever is made and deleted in the folder (the page's data, a lock
  // file of an older version), it stays locked.
  std::ofstream(folder / "instance.lock") << "1\n";
  fs::create_directory(folder / "databases");
  fs::remove_all(folder / "instance.lock");
  fs::remove_all(folder / "databases");

  // Another open of it (as another process has) finds it held by this
  // process, however the path is written: "..", a trailing slash, a
  // symlink in place of the folder.
  fs::create_symlink(folder, tmp.path() / "linked");
  // Each spelling resolves to the same folder, so it must find the same identity and holder.
  for (const fs::path& spelled : {fs::path(folder.string() + "/../com.vdx.dev/"), tmp.path() / "linked"}) {
    SCOPED_TRACE(spelled.string());
    auto other = held(FolderLock::try_take(spelled.string()));
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->holder_pid, ::getpid());
    EXPECT_EQ(other->identity, mine);
  }

  // Let go, it can be taken again at once.
  first.reset();
  // After the reset, taking the lock again has to succeed on the first try, with no waiting.
  EXPECT_TRUE(taken(FolderLock::try_take(folder.string())));
}

TEST(FolderLock, AnExistingFolderKeepsItsMode) {
  TempDir tmp;
  const fs::path folder = tmp.path() / "com.vdx.dev";
  // The folder exists before the lock is taken, with a mode wider than the lock would use.
  ASSERT_EQ(::mkdir(folder.c_str(), 0750), 0);
  ASSERT_TRUE(taken(FolderLock::try_take(folder.string())));
  EXPECT_EQ(mode_of(folder), 0750u);
}

TEST(FolderLock, AHolderThatIsKilledLeavesNoLockBehind) {
  TempDir tmp;
  const std::string folder = (tmp.path() / "com.vdx.dev").string();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child takes the lock, reports the outcome through the pipe, then sleeps forever while
  // holding it, never going back into the test runner.
  if (child == 0) {
    auto mine = FolderLock::try_take(folder);
    const char ok = taken(mine) ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  // Waiting for the byte ensures the lock is taken before the parent looks for the holder.
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(ok, '1');

  auto other = held(FolderLock::try_take(folder));
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->holder_pid, child);

  ::kill(child, SIGKILL);
  // Reaping the killed child comes before the retry, so that the kernel has released the dead
  // process's lock when it is tried again.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(taken(FolderLock::try_take(folder)));
}

TEST(FolderLock, AChildProcessOfTheHolderDoesNotKeepTheLock) {
  // WebKit's processes are the app's children and may outlive it a moment.
  TempDir tmp;
  const std::string folder = (tmp.path() / "com.vdx.dev").string();
  std::optional<pluv::Result<FolderLock::Attempt, std::string>> mine(FolderLock::try_take(folder));
  ASSERT_TRUE(taken(*mine));

  // The pipe's writing end closes when the child has started its program.
  int started[2];
  // Because of close-on-exec, the child's copy of the write end closes when it starts its program;
  // the parent closes its own copy, so the read below returns end-of-file only once the exec has
  // happened or the child has exited.
  ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // If the exec fails, _exit keeps the child from running the rest of the test.
  if (child == 0) {
    ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(started[1]);
  char byte = 0;
  EXPECT_EQ(::read(started[0], &byte, 1), 0);
  ::close(started[0]);

  // The lock is dropped while the child, forked with the lock held, is still running; the retry
  // below succeeds only if the child kept no share of it.
  mine.reset();
  EXPECT_TRUE(taken(FolderLock::try_take(folder))) << "the child still holds it";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(FolderLock, AFolderThatCannotBeMadeIsAnError) {
  TempDir tmp;
  std::ofstream(tmp.path() / "a-file") << "x";
  fs::create_symlink(tmp.path() / "nowhere", tmp.path() / "dangling");
  // Three kinds of path that cannot be made into a folder: a regular file, a path under a regular
  // file, and a symlink to nothing.
  for (const fs::path& folder :
       {tmp.path() / "a-file", tmp.path() / "a-file" / "com.vdx.dev", tmp.path() / "dangling"}) {
    SCOPED_TRACE(folder.string());
    auto attempt = FolderLock::try_take(folder.string());
    ASSERT_FALSE(attempt.ok());
    EXPECT_NE(attempt.error().find("cannot create the web view's data folder " + folder.string()), std::string::npos)
        << attempt.error();
  }
  // The failed attempt must leave the file's content as it was.
  EXPECT_EQ(read_text(tmp.path() / "a-file"), "x");
  EXPECT_FALSE(fs::exists(tmp.path() / "nowhere")) << "nothing is made through the symlink";
}

}  // namespace
