/*
 * Listeners live in one flat list of (event name, listener) pairs in the order they were added.
 * `listen` hands out ids, `unlisten` removes entries by name and id, and `listeners_of` copies out
 * the matching ones.
 */
#include "app/bridge/listener_registry.hpp"

#include <algorithm>

namespace pluv::app {

std::uint32_t ListenerRegistry::listen(const std::string& event, std::uint32_t handler) {
  std::uint32_t id = next_id_++;
  // Zero is never handed out: when the id 4294967295 is given, the counter wraps to 0 and is set
  // back to 1.
  if (next_id_ == 0) next_id_ = 1;
  listeners_.emplace_back(event, Listener{id, handler});
  return id;
}

void ListenerRegistry::unlisten(const std::string& event, std::uint32_t event_id) {
  // Both the name and the id must match, so an id that was given under another event name is left
  // in place.
  std::erase_if(listeners_,
                [&](const auto& entry) { return entry.first == event && entry.second.event_id == event_id; });
}

std::vector<ListenerRegistry::Listener> ListenerRegistry::listeners_of(const std::string& event) const {
  std::vector<Listener> out;
  for (const auto& [name, listener] : listeners_)
    if (name == event) out.push_back(listener);
  return out;
}

std::size_t ListenerRegistry::size() const { return listeners_.size(); }

void ListenerRegistry::clear() { listeners_.clear(); }

// Bytes are checked one by one, so any non-ASCII byte fails the name.
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

}  // namespace pluv::app
