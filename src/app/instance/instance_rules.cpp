#include "app/instance/instance_rules.hpp"

#include <charconv>

#include "app/config.hpp"
#include "base/hex.hpp"

namespace pluv::app::instance {

namespace {

std::string already_running(std::string_view folder, std::optional<long> holder) {
  std::string text(config::kProductName);
  text += " already runs on the data folder ";
  text += folder;
  if (holder) text += " (process " + std::to_string(*holder) + ")";
  text += ", so no second app is started";
  return text;
}

}  // namespace

std::string data_folder(std::string_view user_data_dir, std::string_view identifier) {
  std::string folder(user_data_dir);
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  folder += identifier;
  return folder;
}

std::string lock_file(std::string_view folder) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path.push_back('/');
  path += kLockFileName;
  return path;
}

BusAddress bus_address(std::string_view identifier, LockIdentity lock) {
  // An element of a bus name may not begin with a digit; "folder_" keeps
  // the hex digits off the front.
  BusAddress address;
  address.name = std::string(identifier) + ".folder_" + text::hex_text(lock.device) + "_" + text::hex_text(lock.inode);
  address.object_path = "/" + address.name;
  for (char& c : address.object_path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return address;
}

std::string holder_note(long pid) { return std::to_string(pid) + "\n"; }

std::optional<long> holder_pid(std::string_view note) {
  while (!note.empty() && (note.back() == '\n' || note.back() == ' ')) note.remove_suffix(1);
  long pid = 0;
  auto [end, ec] = std::from_chars(note.data(), note.data() + note.size(), pid);
  if (ec != std::errc() || end != note.data() + note.size() || pid <= 0) return std::nullopt;
  return pid;
}

SecondStartStep second_start_step(const PresentAnswer& answer, bool time_left, std::string_view folder,
                                  std::optional<long> holder) {
  using Kind = PresentAnswer::Kind;
  switch (answer.kind) {
    case Kind::Presented:
      return {SecondStartStep::Kind::End, kExitHandedOver, ""};
    case Kind::NoBus:
      return {SecondStartStep::Kind::End, kExitAlreadyRunning,
              already_running(folder, holder) + "; with no session bus its window cannot be brought forward (" +
                  answer.why + ")"};
    case Kind::Unanswered:
      if (time_left) return {SecondStartStep::Kind::LookAgain, 0, ""};
      return {SecondStartStep::Kind::End, kExitAlreadyRunning,
              already_running(folder, holder) + "; it did not answer on the session bus to bring its window forward (" +
                  answer.why + ")"};
  }
  return {SecondStartStep::Kind::End, kExitAlreadyRunning, already_running(folder, holder)};
}

}  // namespace pluv::app::instance
