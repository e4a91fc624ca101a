#include "app/runtime/crash_reloads.hpp"

namespace pluv::app {

bool CrashReloads::allow(Clock::time_point now) {
  while (!given_.empty() && now - given_.front() >= window_) given_.pop_front();
  if (given_.size() >= max_reloads_) return false;
  given_.push_back(now);
  return true;
}

}  // namespace pluv::app
