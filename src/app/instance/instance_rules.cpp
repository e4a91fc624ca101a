/*
 * These are pure helpers for the single-instance check. One builds the data folder's path, one
 * names a session-bus address after the folder's device and inode, and one reads the lock holder's
 * process id out of a lock-table text. The last maps the answer from the running app, and whether
 * time remains, to either looking again or ending with an exit code and message.
 */
#include "app/instance/instance_rules.hpp"

#include <sys/sysmacros.h>

#include <charconv>
#include <vector>

#include "app/config.hpp"
#include "base/hex.hpp"

namespace pluv::app::instance {

namespace {

// With holder 4242, this reads "pluv-sass already runs on the data folder F (process 4242), so no
// second app is started".
std::string already_running(std::string_view folder, std::optional<long> holder) {
  std::string text(config::kProductName);
  text += " already runs on the data folder ";
  text += folder;
  if (holder) text += " (process " + std::to_string(*holder) + ")";
  text += ", so no second app is started";
  return text;
}

// A number of the table's, all of `text` in `base`.
template <class T>
std::optional<T> number(std::string_view text, int base) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must parse, so "12x" and an empty word both give nothing.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Words are split on spaces only, and runs of spaces yield no empty words.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> found;
  for (std::size_t at = 0; at < line.size();) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos) break;
    const std::size_t end = std::min(line.find(' ', at), line.size());
    found.push_back(line.substr(at, end - at));
    at = end;
  }
  return found;
}

// "<major>:<minor>:<inode>", the first two in hex, as the table writes a
// lock's file.
bool names_folder(std::string_view file, FolderIdentity folder) {
  // For "fe:01:1234", major is 0xfe, minor is 0x01 and inode is 1234 in decimal; a text with fewer
  // than two colons never matches.
  const std::size_t first = file.find(':');
  const std::size_t second = first == std::string_view::npos ? first : file.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  const auto major_number = number<unsigned>(file.substr(0, first), 16);
  const auto minor_number = number<unsigned>(file.substr(first + 1, second - first - 1), 16);
  const auto inode = number<std::uint64_t>(file.substr(second + 1), 10);
  return major_number && minor_number && inode && *major_number == ::major(folder.device) &&
         *minor_number == ::minor(folder.device) && *inode == folder.inode;
}

}  // namespace

std::string data_folder(std::string_view user_data_dir, std::string_view identifier) {
  std::string folder(user_data_dir);
  // A slash is added only when missing, so "/home/u/.local/share" becomes
  // "/home/u/.local/share/com.vdx.dev"; an empty directory gives "/com.vdx.dev".
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  folder += identifier;
  return folder;
}

BusAddress bus_address(std::string_view identifier, FolderIdentity folder) {
  // An element of a bus name may not begin with a digit; "folder_" keeps
  // the hex digits off the front.
  BusAddress address;
  address.name =
      std::string(identifier) + ".folder_" + text::hex_text(folder.device) + "_" + text::hex_text(folder.inode);
  // The object path is "/" plus the name with dots turned into slashes and hyphens into
  // underscores, because object-path elements take no dots or hyphens: "com.vdx.dev.folder_…"
  // becomes "/com/vdx/dev/folder_…".
  address.object_path = "/" + address.name;
  for (char& c : address.object_path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return address;
}

std::optional<long> lock_holder(std::string_view lock_table, FolderIdentity folder) {
  // "1: FLOCK  ADVISORY  WRITE 4242 fe:01:1234 0 EOF"; a process waiting
  // for a lock has "->" after the number and holds nothing.
  while (!lock_table.empty()) {
    const std::size_t end = std::min(lock_table.find('\n'), lock_table.size());
    const std::vector<std::string_view> w = words(lock_table.substr(0, end));
    // Clamping keeps a last line without a trailing newline from removing past the end.
    lock_table.remove_prefix(std::min(end + 1, lock_table.size()));
    // A waiting line has "->" as its second word, so its w[1] is not "FLOCK" and it is skipped.
    if (w.size() < 6 || w[1] != "FLOCK" || w[3] != "WRITE" || !names_folder(w[5], folder)) continue;
    const auto pid = number<long>(w[4], 10);
    // The first matching line with a positive process id wins; a zero or unparsable id moves on to
    // the next line.
    if (pid && *pid > 0) return pid;
  }
  return std::nullopt;
}

SecondStartStep second_start_step(const PresentAnswer& answer, bool time_left, std::string_view folder,
                                  std::optional<long> holder) {
  using Kind = PresentAnswer::Kind;
  switch (answer.kind) {
    case Kind::Presented:
      return {SecondStartStep::Kind::End, kExitHandedOver, ""};
    case Kind::NoBus:
      // With no bus, the check is repeated only while the holder is unknown and time is left; a
      // known holder ends the start at once.
      if (!holder && time_left) return {SecondStartStep::Kind::LookAgain, 0, ""};
      return {SecondStartStep::Kind::End, kExitAlreadyRunning,
              already_running(folder, holder) + "; with no session bus its window cannot be brought forward (" +
                  answer.why + ")"};
    case Kind::Unanswered:
      // An unanswered call is retried while time is left, whether or not the holder is known.
      if (time_left) return {SecondStartStep::Kind::LookAgain, 0, ""};
      return {SecondStartStep::Kind::End, kExitAlreadyRunning,
              already_running(folder, holder) + "; it did not answer on the session bus to bring its window forward (" +
                  answer.why + ")"};
  }
  // This is reached only by a kind value outside the three named ones.
  return {SecondStartStep::Kind::End, kExitAlreadyRunning, already_running(folder, holder)};
}

}  // namespace pluv::app::instance
