// The event-loop helpers: work handed over from any thread runs on the
// loop's thread, each piece once and in the order its thread handed it
// over; on the loop's own thread it runs at once.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/panic.hpp"
#include "platform/gtk/main_thread.hpp"

namespace {

using pluv::platform::post_to_main;
using pluv::platform::run_on_main;

// Turns the default loop on this (the main) thread until `done` holds or a
// few seconds have passed. Answers whether it holds.
bool turn_loop_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Wakes the blocking turn below now and then, so the deadline is seen.
  guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

TEST(MainLoop, PostedWorkFromOtherThreadsRunsOnTheLoopThreadOnceEachInOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  // Touched only on the loop's thread, by the posted work.
  std::vector<std::vector<int>> seen(kThreads);
  int ran = 0;
  int off_loop = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        post_to_main([&, t, i] {
          if (!pluv::on_main_thread()) ++off_loop;
          seen[t].push_back(i);
          ++ran;
        });
    });
  // The loop turns while the posters are still posting.
  ASSERT_TRUE(turn_loop_until([&] { return ran == kThreads * kEach; })) << "ran " << ran;
  for (auto& p : posters) p.join();
  EXPECT_EQ(off_loop, 0);
  std::vector<int> in_order(kEach);
  for (int i = 0; i < kEach; ++i) in_order[i] = i;
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], in_order) << "thread " << t;
}

TEST(MainLoop, RunOnMainRunsAtOnceOnTheLoopThreadAndAtItsNextTurnFromAnother) {
  bool now = false;
  run_on_main([&] { now = true; });
  EXPECT_TRUE(now);

  bool later = false;
  bool later_on_loop = false;
  std::thread([&] {
    run_on_main([&] {
      later_on_loop = pluv::on_main_thread();
      later = true;
    });
  }).join();
  EXPECT_FALSE(later) << "ran on the posting thread";
  ASSERT_TRUE(turn_loop_until([&] { return later; }));
  EXPECT_TRUE(later_on_loop);
}

using MainLoopDeathTest = ::testing::Test;

TEST_F(MainLoopDeathTest, AnExceptionLeavingPostedWorkEndsTheProcessWith101) {
  EXPECT_EXIT(
      {
        post_to_main([] { throw std::runtime_error("callback blew up"); });
        turn_loop_until([] { return false; });
      },
      ::testing::ExitedWithCode(101),
      "^thread 'main' panicked at src/platform/gtk/main_thread.cpp:[0-9]+:[0-9]+: callback blew up\n$");
}

}  // namespace
