#pragma once
// Whether a page whose web process died is loaded again. Each crash gets
// one reload, as long as the page does not keep dying: once `max_reloads`
// reloads were given within `window`, a further crash in that span gets
// none, so a page that dies at once each time it loads does not keep the
// machine reloading it (and the log filling) for as long as the shell runs.

#include <chrono>
#include <cstddef>
#include <deque>

namespace pluv::app {

class CrashReloads {
 public:
  using Clock = std::chrono::steady_clock;

  // The shell's bound: three reloads a minute. A page that lost its process
  // once in a while (killed, or over the memory limit after a long day)
  // always comes back; one that dies within seconds of each load is given
  // up after its third reload.
  static constexpr std::size_t kMaxReloads = 3;
  static constexpr Clock::duration kWindow = std::chrono::seconds(60);

  explicit CrashReloads(std::size_t max_reloads = kMaxReloads, Clock::duration window = kWindow)
      : max_reloads_(max_reloads), window_(window) {}

  // Whether the crash at `now` gets its reload; a reload given counts
  // against the next ones.
  bool allow(Clock::time_point now);

  std::size_t max_reloads() const { return max_reloads_; }
  Clock::duration window() const { return window_; }

 private:
  std::size_t max_reloads_;
  Clock::duration window_;
  std::deque<Clock::time_point> given_;  // within the last window, oldest first
};

}  // namespace pluv::app
