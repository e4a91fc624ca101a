// Set-up and exit hooks, the shared state registry, and the run routine's
// pieces that do not need a display: the context thread and the reports.

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <filesystem>
#include <new>
#include <string>
#include <thread>

#include "app/lifecycle.hpp"
#include "app/runtime/context_thread.hpp"
#include "app/runtime/state_registry.hpp"
#include "base/panic.hpp"
#include "bridge_fakes.hpp"

namespace {

using pluv::app::AppEvent;
using pluv::app::AppHandle;
using pluv::serial::SerialManager;
using pluv::testing::ManualRunner;
using pluv::testing::RecordingEmitter;

// The serial link looks for ports while these tests run; give it none.
class NoPorts : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("shell-lifecycle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    ::setenv("SHELL_TEST_PORT_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

 private:
  std::filesystem::path dir_;
};
const auto* const kNoPorts = ::testing::AddGlobalTestEnvironment(new NoPorts);

AppHandle make_app() { return AppHandle(std::make_shared<RecordingEmitter>(), std::make_shared<ManualRunner>()); }

TEST(StateRegistry, FirstValueOfATypeStays) {
  pluv::app::StateRegistry registry;
  EXPECT_EQ(registry.get<int>(), nullptr);
  auto first = std::make_shared<int>(1);
  EXPECT_TRUE(registry.manage(first));
  EXPECT_FALSE(registry.manage(std::make_shared<int>(2)));
  EXPECT_EQ(registry.get<int>(), first);
  EXPECT_TRUE(registry.manage(std::make_shared<std::string>("other type")));
  EXPECT_EQ(*registry.get<std::string>(), "other type");
  EXPECT_EQ(registry.get<double>(), nullptr);
}

TEST(OnSetup, StartsTheSerialManagerWithTheAppsEmitterAndRegistersIt) {
  AppHandle app = make_app();
  int starts = 0;
  std::shared_ptr<SerialManager> started;
  auto start = [&](std::shared_ptr<pluv::app::EventEmitter> emitter) {
    ++starts;
    EXPECT_EQ(emitter, app.emitter());
    started = pluv::serial::start_serial_manager(std::move(emitter));
    return started;
  };
  auto result = pluv::app::on_setup(app, start);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(starts, 1);
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(app.state().get<SerialManager>(), started);
  EXPECT_TRUE(started->keep_running.load());
  pluv::app::on_app_event(app, AppEvent::Exit);
}

TEST(OnAppEvent, OnlyTheExitEventStopsTheSerialLink) {
  AppHandle app = make_app();
  ASSERT_TRUE(pluv::app::on_setup(app).ok());
  auto manager = app.state().get<SerialManager>();
  ASSERT_NE(manager, nullptr);

  for (AppEvent e : {AppEvent::Ready, AppEvent::ExitRequested, AppEvent::Ready}) {
    pluv::app::on_app_event(app, e);
    EXPECT_TRUE(manager->keep_running.load());
  }
  pluv::app::on_app_event(app, AppEvent::Exit);
  EXPECT_FALSE(manager->keep_running.load());
  // A second exit finds the same, stopped manager and changes nothing.
  pluv::app::on_app_event(app, AppEvent::Exit);
  EXPECT_FALSE(manager->keep_running.load());
}

TEST(OnAppEvent, ExitWithoutAManagerDoesNothing) {
  AppHandle app = make_app();
  pluv::app::on_app_event(app, AppEvent::Exit);
  EXPECT_EQ(app.state().get<SerialManager>(), nullptr);
}

// ------------------------------------------------------------- run routine

TEST(ContextThread, RunsOnItsOwnJoinedThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  std::string name;
  std::thread::id id;
  bool ok = pluv::app::run_on_context_thread([&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    name = pluv::current_thread_name();
    id = std::this_thread::get_id();
  });
  EXPECT_TRUE(ok);
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_EQ(name, "app-context");
  EXPECT_NE(id, std::this_thread::get_id());
}

TEST(ContextThread, AFailureIsReportedByThatThread) {
  ::testing::internal::CaptureStderr();
  bool ok = pluv::app::run_on_context_thread([] { pluv::panic("icon missing"); });
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(err.starts_with("thread 'app-context' panicked at tests/native/shell/lifecycle_test.cpp:")) << err;
  EXPECT_TRUE(err.ends_with(": icon missing\n")) << err;
}

using ReportsDeathTest = ::testing::Test;

TEST_F(ReportsDeathTest, ContextFailureGivesTwoReportsAndExitCode101) {
  EXPECT_EXIT(pluv::app::build_on_context_thread<int>([]() -> int { throw std::runtime_error("bad table"); }),
              ::testing::ExitedWithCode(101),
              "^thread 'app-context' panicked at [^\n]+: bad table\n"
              "thread 'main' panicked at src/app/runtime/context_thread.hpp:[0-9]+:[0-9]+: "
              "the application context failed during its creation\n$");
}

TEST_F(ReportsDeathTest, UnrecoverableErrorOnTheMainThreadExits101) {
  EXPECT_EXIT(pluv::panic("error while building the application: cannot open display"), ::testing::ExitedWithCode(101),
              "^thread 'main' panicked at tests/native/shell/lifecycle_test.cpp:[0-9]+:[0-9]+: "
              "error while building the application: cannot open display\n$");
}

// AddressSanitizer's allocator, told to answer null, says so itself first.
#ifdef __SANITIZE_ADDRESS__
constexpr const char* kBeforeOomReport = "^==[0-9]+==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes\n";
#else
constexpr const char* kBeforeOomReport = "^";
#endif

TEST_F(ReportsDeathTest, OutOfMemoryNamesTheSize) {
  EXPECT_EXIT(
      {
        volatile std::size_t huge = std::size_t{1} << 60;
        void* p = ::operator new(huge);
        ::operator delete(p);
      },
      ::testing::ExitedWithCode(101),
      std::string(kBeforeOomReport) + "memory allocation of 1152921504606846976 bytes failed\n$");
}

TEST(Reports, OtherThreadsUnwindInsteadOfEndingTheProcess) {
  std::string caught;
  std::thread([&] {
    pluv::set_current_thread_name("serial-reader");
    ::testing::internal::CaptureStderr();
    try {
      pluv::panic("port state lock poisoned");
    } catch (const pluv::ThreadPanic& p) {
      caught = p.message;
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("thread 'serial-reader' panicked at ")) << err;
  }).join();
  EXPECT_EQ(caught, "port state lock poisoned");
}

}  // namespace
