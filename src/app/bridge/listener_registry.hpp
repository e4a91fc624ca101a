#pragma once
// The page's event listeners, by event name.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pluv::app {

// The page's event listeners. Only touched on the event-loop thread.
class ListenerRegistry {
 public:
  struct Listener {
    std::uint32_t event_id;
    std::uint32_t handler;  // the page's callback id
  };

  std::uint32_t listen(const std::string& event, std::uint32_t handler);
  void unlisten(const std::string& event, std::uint32_t event_id);
  std::vector<Listener> listeners_of(const std::string& event) const;
  std::size_t size() const;
  void clear();

 private:
  std::vector<std::pair<std::string, Listener>> listeners_;
  std::uint32_t next_id_ = 1;
};

// Event names the page may listen to: letters, digits, "-", "/", ":", "_".
bool is_valid_event_name(std::string_view name);

}  // namespace pluv::app
