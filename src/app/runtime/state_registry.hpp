#pragma once
// Shared application state, one value per type, found by its type. The first
// value registered for a type stays; later ones are dropped. Reachable from
// any thread through a copy of the application handle.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace pluv::app {

class StateRegistry {
 public:
  // Keeps `value` unless a value of type T is already present.
  // Answers whether `value` was kept.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The registered value of type T, or null when none was registered.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace pluv::app
