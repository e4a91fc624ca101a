// State rules of the serial manager, on a fake port, lister, clock and
// thread starter.

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "fakes.hpp"

namespace pluv::serial::testing {
namespace {

using namespace std::chrono_literals;

// Three bytes, so a complete write answers "3".
const Bytes kFrame{0x01, 0x02, 0x03};

// Turns a result into one comparable string: "ok" or the count on success, else the error's
// display text.
std::string error_text(const Result<Unit, SerialError>& r) { return r ? "ok" : r.error().display(); }
std::string error_text(const Result<std::size_t, SerialError>& r) {
  return r ? std::to_string(r.value()) : r.error().display();
}

// Each error kind shows its own leading text; operation_failed keeps the "(os error N)" suffix of
// the I/O text while device_error shows it without. Time-outs, EAGAIN and EINTR are retryable; EIO
// is not.
TEST(SerialErrorTest, DisplayTextsCarryTheirLeadingTexts) {
  EXPECT_EQ(SerialError::port_not_connected("未发现可用串口").display(), "串口未连接: 未发现可用串口");
  EXPECT_EQ(SerialError::operation_failed(PortError::from_errno(EIO)).display(),
            "串口操作失败: Input/output error (os error 5)");
  EXPECT_EQ(SerialError::device_error(PortError::from_errno(EBUSY)).display(),
            "串口设备错误: Device or resource busy");
  EXPECT_EQ(PortError::timed_out().io_text(), "Operation timed out");
  EXPECT_TRUE(PortError::from_errno(EAGAIN).is_retryable());
  EXPECT_TRUE(PortError::from_errno(EINTR).is_retryable());
  EXPECT_TRUE(PortError::from_errno(ETIMEDOUT).is_retryable());
  EXPECT_FALSE(PortError::from_errno(EIO).is_retryable());
}

// A fresh manager has no name, no error, no connect running, and keep_running is true.
TEST(SerialManagerTest, StartsDisconnectedAndEmpty) {
  Rig rig;
  PortStateView s = rig.manager->port_state();
  EXPECT_FALSE(rig.manager->is_connected());
  EXPECT_FALSE(s.port_name);
  EXPECT_FALSE(s.last_error);
  EXPECT_FALSE(s.connect_in_progress);
  EXPECT_TRUE(rig.manager->keep_running.load());
}

// One row of the connect table: how the fakes are set, then what one connect_port call must leave
// behind.
struct ConnectCase {
  const char* name;
  std::vector<std::string> ports;
  bool list_fails;
  std::optional<PortError> open_failure;
  bool clone_fails;
  bool thread_refused;
  std::string answer;
  bool connected;
  int readers;       // reader threads started
  int handles_left;  // open handles on the device afterwards
};

class ConnectTable : public ::testing::TestWithParam<ConnectCase> {};

// Applies the row, connects once and checks the answer, state, reader threads and live handles. A
// success must use 9600 baud and a 1000 ms timeout; a failure keeps its text as last_error and
// sets no name.
TEST_P(ConnectTable, ConnectOutcome) {
  const ConnectCase& c = GetParam();
  Rig rig;
  rig.sys->ports = c.ports;
  rig.sys->list_fails = c.list_fails;
  rig.sys->open_failure = c.open_failure;
  rig.sys->device->clone_fails = c.clone_fails;
  rig.threads->refuse = c.thread_refused;

  EXPECT_EQ(error_text(rig.manager->connect_port()), c.answer);
  PortStateView s = rig.manager->port_state();
  EXPECT_EQ(s.port_connected, c.connected);
  EXPECT_FALSE(s.connect_in_progress);
  EXPECT_EQ(rig.threads->started, c.readers);
  EXPECT_EQ(rig.sys->device->handles(), c.handles_left);
  if (c.connected) {
    EXPECT_EQ(s.port_name, c.ports.front());
    EXPECT_FALSE(s.last_error);
    ASSERT_TRUE(rig.sys->last_settings);
    EXPECT_EQ(rig.sys->last_settings->baud_rate, 9600u);
    EXPECT_EQ(rig.sys->last_settings->timeout, 1000ms);
  } else {
    EXPECT_EQ(s.last_error, c.answer);
    EXPECT_FALSE(s.port_name);
  }
  // With zero or several ports listed nothing is opened: rows NoPort and SeveralPorts give the
  // not-found answer without an open.
  if (c.ports.size() != 1) {
    EXPECT_TRUE(rig.sys->opened.empty());
  }
}

// Opening fails with EBUSY, which displays as a device error.
const PortError kBusy = PortError::from_errno(EBUSY);

INSTANTIATE_TEST_SUITE_P(
    Ports, ConnectTable,
    ::testing::Values(
        ConnectCase{"NoPort", {}, false, {}, false, false, "串口未连接: 未发现可用串口", false, 0, 0},
        ConnectCase{"ListingFails", {"/dev/ttyUSB0"}, true, {}, false, false, "串口未连接: 未发现可用串口", false, 0, 0},
        ConnectCase{"OnePort", {"/dev/ttyUSB0"}, false, {}, false, false, "ok", true, 1, 2},
        ConnectCase{"SeveralPorts", {"/dev/ttyS1", "/dev/ttyUSB0"}, false, {}, false, false,
                    "串口未连接: 未发现可用串口", false, 0, 0},
        ConnectCase{"OpenFails", {"/dev/ttyUSB0"}, false, kBusy, false, false,
                    "串口设备错误: Device or resource busy", false, 0, 0},
        // Without a second handle the port serves writes, without a reader.
        ConnectCase{"NoSecondHandle", {"/dev/ttyUSB0"}, false, {}, true, false, "ok", true, 0, 1},
        // A reader that cannot start: no reader, its handle closed, the
        // manager connected and free for the next attempt.
        ConnectCase{"ReaderCannotStart", {"/dev/ttyUSB0"}, false, {}, false, true, "ok", true, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Once connected, connect_port answers success without listing again, even after the port list
// changed.
TEST(SerialManagerTest, ConnectedManagerAnswersAtOnceWithoutListing) {
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  ASSERT_TRUE(rig.manager->connect_port());
  rig.sys->ports = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
  EXPECT_TRUE(rig.manager->connect_port());
  EXPECT_EQ(rig.sys->listings, 1);
}

// Each inner connect runs from inside the outer listing. The first inner refusal carries a fixed
// text because nothing has failed yet; later ones wrap the previous attempt's last_error in the
// not-connected text, so the third outer call's refusal still shows the not-found error and the
// fourth's shows the busy error.
TEST(SerialManagerTest, ConnectWhileOneRunsIsRefusedAtOnce) {
  Rig rig;
  std::vector<std::string> refusals;
  // The inner connect runs while the outer one lists ports, as a write's
  // connect meets the monitor's; the lock must not be held while listing.
  rig.sys->during_list = [&] {
    refusals.push_back(error_text(rig.manager->connect_port()));
    // The outer attempt must be visible as in progress while it lists.
    EXPECT_TRUE(rig.manager->port_state().connect_in_progress);
  };
  EXPECT_EQ(error_text(rig.manager->connect_port()), "串口未连接: 未发现可用串口");
  EXPECT_EQ(error_text(rig.manager->connect_port()), "串口未连接: 未发现可用串口");
  rig.sys->open_failure = kBusy;
  rig.sys->ports = {"/dev/ttyUSB0"};
  EXPECT_EQ(error_text(rig.manager->connect_port()), "串口设备错误: Device or resource busy");
  rig.sys->during_list = nullptr;
  rig.sys->ports = {"/dev/ttyUSB0"};
  rig.sys->open_failure.reset();
  // The fourth attempt succeeds while its inner call is refused with the busy error from the
  // third.
  rig.sys->during_list = [&] { refusals.push_back(error_text(rig.manager->connect_port())); };
  EXPECT_EQ(error_text(rig.manager->connect_port()), "ok");

  EXPECT_EQ(refusals, (std::vector<std::string>{
                          "串口未连接: 连接进行中",
                          "串口未连接: 串口未连接: 未发现可用串口",
                          "串口未连接: 串口未连接: 未发现可用串口",
                          "串口未连接: 串口设备错误: Device or resource busy",
                      }));
  // The refusals changed nothing; the successful connect cleared the error.
  EXPECT_FALSE(rig.manager->port_state().last_error);
  // One listing per outer call; the four refused inner calls listed nothing.
  EXPECT_EQ(rig.sys->listings, 4);
}

// A throw from the listing escapes connect_port, yet the in-progress flag must be cleared so the
// next connect can proceed.
TEST(SerialManagerTest, ConnectInProgressIsClearedWhenTheAttemptThrows) {
  Rig rig;
  rig.sys->during_list = [] { throw std::runtime_error("listing blew up"); };
  EXPECT_THROW((void)rig.manager->connect_port(), std::runtime_error);
  EXPECT_FALSE(rig.manager->port_state().connect_in_progress);
  rig.sys->during_list = nullptr;
  rig.sys->ports = {"/dev/ttyUSB0"};
  EXPECT_TRUE(rig.manager->connect_port());
}

// With clone_fails there is one handle and no reader; disconnecting twice keeps the name, records
// no error and closes that handle.
TEST(SerialManagerTest, DisconnectKeepsNameAndIsHarmlessTwice) {
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  rig.sys->device->clone_fails = true;
  ASSERT_TRUE(rig.manager->connect_port());
  rig.manager->disconnect_port();
  rig.manager->disconnect_port();
  PortStateView s = rig.manager->port_state();
  EXPECT_FALSE(s.port_connected);
  EXPECT_EQ(s.port_name, "/dev/ttyUSB0");
  EXPECT_FALSE(s.last_error);
  EXPECT_EQ(rig.sys->device->handles(), 0);
}

// --- writing ---------------------------------------------------------------

TEST(SerialManagerWriteTest, ConnectedPortWritesAtOnceThenFlushes) {
  // A connected write goes straight to the port: no sleep, one write, one flush.
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  ASSERT_TRUE(rig.manager->connect_port());
  EXPECT_EQ(error_text(rig.manager->write_port(kFrame)), "3");
  EXPECT_TRUE(rig.clock->sleeps.empty());
  EXPECT_EQ(rig.sys->device->writes, std::vector<Bytes>{kFrame});
  EXPECT_EQ(rig.sys->device->flushes, 1);
}

// An empty write still reaches the port and is flushed, answering 0; with the limit at 2, the
// short count 2 is answered and not retried.
TEST(SerialManagerWriteTest, EmptyAndShortWritesAnswerTheCountTaken) {
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  ASSERT_TRUE(rig.manager->connect_port());
  EXPECT_EQ(error_text(rig.manager->write_port(Bytes{})), "0");
  rig.sys->device->write_limit = 2;
  EXPECT_EQ(error_text(rig.manager->write_port(kFrame)), "2");
  EXPECT_EQ(rig.sys->device->writes, (std::vector<Bytes>{{}, {0x01, 0x02}}));
  EXPECT_EQ(rig.sys->device->flushes, 2);
}

// Each wait sleep is 100 ms, so the 30th sleep is at 3000 ms; the monitor's connect then lands and
// the write sees it at its next check.
TEST(SerialManagerWriteTest, WaitsUntilTheMonitorConnects) {
  Rig rig;
  // 3 s into the wait the controller is plugged in and the monitor connects.
  rig.clock->on_sleep = [&](std::size_t n) {
    if (n == 30) {
      rig.sys->ports = {"/dev/ttyUSB0"};
      ASSERT_TRUE(rig.manager->connect_port());
    }
  };
  EXPECT_EQ(error_text(rig.manager->write_port(kFrame)), "3");
  EXPECT_EQ(rig.clock->elapsed(), 3000ms);  // seen at the first test after it
  EXPECT_EQ(rig.sys->listings, 1);          // the wait made no connect of its own
  EXPECT_EQ(rig.sys->device->writes, std::vector<Bytes>{kFrame});
}

// With no connection, 150 sleeps of 100 ms give 15000 ms; then the write makes its own single
// connect, which fails with not-found, and nothing is written.
TEST(SerialManagerWriteTest, WaitRunsOutAfter15sThenConnectsOnce) {
  Rig rig;
  EXPECT_EQ(error_text(rig.manager->write_port(kFrame)), "串口未连接: 未发现可用串口");
  EXPECT_EQ(rig.clock->elapsed(), 15000ms);
  EXPECT_EQ(rig.clock->sleeps.size(), 150u);
  EXPECT_TRUE(std::all_of(rig.clock->sleeps.begin(), rig.clock->sleeps.end(),
                          [](auto d) { return d == 100ms; }));
  EXPECT_EQ(rig.sys->listings, 1);
  EXPECT_TRUE(rig.sys->device->writes.empty());
}

// The port appears at the 150th sleep, so the write's own connect at the deadline succeeds and
// stays connected.
TEST(SerialManagerWriteTest, OwnConnectAtTheDeadlineCanSucceed) {
  Rig rig;
  rig.clock->on_sleep = [&](std::size_t n) {
    if (n == 150) rig.sys->ports = {"/dev/ttyUSB0"};
  };
  EXPECT_EQ(error_text(rig.manager->write_port(kFrame)), "3");
  EXPECT_TRUE(rig.manager->is_connected());
}

// A write failing with EIO answers the operation-failed text, drops the port but keeps its name,
// sets no last_error and skips the flush.
TEST(SerialManagerWriteTest, FailedWriteDropsThePortAndRetiresItsReader) {
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  ASSERT_TRUE(rig.manager->connect_port());
  ASSERT_EQ(rig.threads->bodies.size(), 1u);
  rig.sys->device->write_failure = PortError::from_errno(EIO);

  EXPECT_EQ(error_text(rig.manager->write_port(kFrame)), "串口操作失败: Input/output error (os error 5)");
  PortStateView s = rig.manager->port_state();
  EXPECT_FALSE(s.port_connected);
  EXPECT_EQ(s.port_name, "/dev/ttyUSB0");
  EXPECT_FALSE(s.last_error);
  EXPECT_EQ(rig.sys->device->flushes, 0);
  // Only the reader's handle is left; at its next pass it lets go of it
  // without an event, so the exclusive port can be opened again.
  EXPECT_EQ(rig.sys->device->handles(), 1);
  // The queued reader runs now, finds its connection gone, closes its clone and emits nothing.
  rig.threads->run_next();
  EXPECT_EQ(rig.sys->device->handles(), 0);
  EXPECT_TRUE(rig.events->events().empty());

  // The next call waits for a new connection.
  rig.sys->device->write_failure.reset();
  // Nobody reconnects during this wait, so the write waits the full 15000 ms and then connects on
  // its own.
  EXPECT_EQ(error_text(rig.manager->write_port(kFrame)), "3");
  EXPECT_EQ(rig.clock->elapsed(), 15000ms);
}

TEST(SerialManagerWriteTest, OverlappingWritesRunOneAfterAnotherAndExitNeverWaits) {
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  // No reader, so only the writes use the port.
  rig.sys->device->clone_fails = true;
  ASSERT_TRUE(rig.manager->connect_port());

  std::mutex gate_mu;
  std::condition_variable gate_cv;
  bool open_gate = false;
  int inside = 0;
  int most_inside = 0;
  // Counts writers inside the port at once and holds each there until the gate opens.
  rig.sys->device->during_write = [&] {
    std::unique_lock lock(gate_mu);
    most_inside = std::max(most_inside, ++inside);
    gate_cv.notify_all();
    gate_cv.wait(lock, [&] { return open_gate; });
    --inside;
  };
  std::string first, second;
  std::thread a([&] { first = error_text(rig.manager->write_port(kFrame)); });
  {
    std::unique_lock lock(gate_mu);
    // Thread b starts only once a is inside the port, so b is the second writer.
    ASSERT_TRUE(gate_cv.wait_for(lock, 5s, [&] { return inside == 1; }));
  }
  std::thread b([&] { second = error_text(rig.manager->write_port(Bytes{0x09})); });
  // Real time; b must be queued behind a when the port is dropped.
  std::this_thread::sleep_for(200ms);  // let b reach its turn

  // The window closes while a write is stuck in the port: the exit handling
  // must not wait for it.
  const auto t0 = std::chrono::steady_clock::now();
  // Both steps must finish in under 1 s of real time although a is still stuck inside the port.
  rig.manager->keep_running = false;
  rig.manager->disconnect_port();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  EXPECT_FALSE(rig.manager->is_connected());
  // The port is dropped from the manager, but a's running write still holds the only handle.
  EXPECT_EQ(rig.sys->device->handles(), 1);  // the running write still holds it

  {
    std::lock_guard lock(gate_mu);
    open_gate = true;
  }
  gate_cv.notify_all();
  a.join();
  b.join();
  // The writes never overlapped; b answers not-connected wrapping the not-connected text because
  // the port was gone at its turn.
  EXPECT_EQ(most_inside, 1);
  EXPECT_EQ(first, "3");
  EXPECT_EQ(second, "串口未连接: 串口未连接");  // the port went before its turn
  EXPECT_EQ(rig.sys->device->handles(), 0);
}

// --- reader ----------------------------------------------------------------

struct ReaderCase {
  // One reader scenario: chunks delivered at successive idle sleeps, failures queued before the
  // first read, and the expected event sizes.
  const char* name;
  std::vector<Bytes> chunks;                // sent, one per idle pass
  std::vector<PortError> read_failures;     // before the first chunk is read
  std::vector<std::size_t> received_sizes;  // the events' lengths, in order
};

class ReaderTable : public ::testing::TestWithParam<ReaderCase> {};

// The reader runs on the test thread. Each idle sleep delivers the next chunk; once chunks run out
// the query fails with EIO, so the reader ends with one error event. The received bytes joined
// must equal all bytes sent, in order.
TEST_P(ReaderTable, ChunksBecomeEventsUntilThePortFails) {
  const ReaderCase& c = GetParam();
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  ASSERT_TRUE(rig.manager->connect_port());
  auto device = rig.sys->device;
  for (const PortError& e : c.read_failures) device->read_failures.push_back(e);
  std::size_t next = 0;
  rig.clock->on_sleep = [&](std::size_t) {
    if (next < c.chunks.size()) {
      device->send(c.chunks[next++]);
    } else {
      std::lock_guard lock(device->mu);
      device->query_failure = PortError::from_errno(EIO);  // unplugged
    }
  };
  // Returns once the reader ends.
  rig.threads->run_next();

  auto events = rig.events->events();
  ASSERT_EQ(events.size(), c.received_sizes.size() + 1);
  Bytes all_received;
  for (std::size_t i = 0; i < c.received_sizes.size(); ++i) {
    EXPECT_EQ(events[i].first, "serial:received");
    Bytes got = events[i].second.at("bytes").get<Bytes>();
    EXPECT_EQ(got.size(), c.received_sizes[i]);
    all_received.insert(all_received.end(), got.begin(), got.end());
  }
  Bytes all_sent;
  for (const Bytes& b : c.chunks) all_sent.insert(all_sent.end(), b.begin(), b.end());
  EXPECT_EQ(all_received, all_sent);
  EXPECT_EQ(events.back().first, "serial:error");
  // A failed query reports the I/O text without its os error suffix, unlike a failed read.
  EXPECT_EQ(events.back().second.dump(), R"({"error":"Input/output error"})");
  EXPECT_FALSE(rig.manager->is_connected());
  EXPECT_EQ(device->handles(), 0);
  // Idle passes sleep 10 ms; a delivered chunk is followed by a new query
  // at once, without sleeping.
  EXPECT_EQ(rig.clock->sleeps.size(), c.chunks.size() + 1);
}

// Bytes 0, 1, 2, ... wrapping at 256, so a reordered or lost byte shows up in the comparison.
Bytes filled(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

// A 1500-byte burst becomes events of 1024 and 476 bytes; retryable read failures give no event
// and, since the sleep count stays chunks + 1, no extra sleep.
INSTANTIATE_TEST_SUITE_P(
    Reads, ReaderTable,
    ::testing::Values(ReaderCase{"Quiet", {}, {}, {}}, ReaderCase{"FiveBytes", {{1, 2, 3, 4, 5}}, {}, {5}},
                      ReaderCase{"LongBurstSplitsAt1024", {filled(1500)}, {}, {1024, 476}},
                      ReaderCase{"TwoAnswers", {{0xaa}, {0xbb, 0xcc}}, {}, {1, 2}},
                      // Time-out and would-block reads produce no event.
                      ReaderCase{"RetryableReadFailures",
                                 {{7, 8}},
                                 {PortError::timed_out(), PortError::from_errno(EAGAIN),
                                  PortError::from_errno(EINTR)},
                                 {2}}),
    [](const auto& info) { return std::string(info.param.name); });

// The payload dumps as compact JSON with the bytes as plain numbers; the first idle sleep sets the
// query failure that ends the reader.
TEST(SerialReaderTest, PayloadIsCompactWithPlainNumbers) {
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  ASSERT_TRUE(rig.manager->connect_port());
  rig.sys->device->send({0, 1, 171, 255});
  rig.clock->on_sleep = [&](std::size_t) { rig.sys->device->query_failure = PortError::from_errno(EIO); };
  rig.threads->run_next();
  auto events = rig.events->events();
  ASSERT_GE(events.size(), 1u);
  EXPECT_EQ(events[0].second.dump(), R"({"bytes":[0,1,171,255]})");
}

// The EIO read fails before the waiting byte is read, so the only event is the error, carrying the
// full text with "(os error 5)", and the manager is disconnected.
TEST(SerialReaderTest, ReadFailureGivesTheIoTextAndEndsOnlyItsConnection) {
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  ASSERT_TRUE(rig.manager->connect_port());
  rig.sys->device->send({1});
  rig.sys->device->read_failures.push_back(PortError::from_errno(EIO));
  rig.threads->run_next();
  auto events = rig.events->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second.dump(), R"j({"error":"Input/output error (os error 5)"})j");
  EXPECT_FALSE(rig.manager->is_connected());
}

// After a disconnect and a fresh connect, two readers are queued; the first, seeing its connection
// replaced, ends without an event and leaves the new connection up.
TEST(SerialReaderTest, ReaderOfAReplacedConnectionLeavesTheNewOneAlone) {
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  ASSERT_TRUE(rig.manager->connect_port());
  rig.manager->disconnect_port();  // the device went away ...
  ASSERT_TRUE(rig.manager->connect_port());  // ... and came back
  ASSERT_EQ(rig.threads->bodies.size(), 2u);
  rig.sys->device->query_failure = PortError::from_errno(EIO);
  rig.threads->run_next();  // the first reader retires silently
  EXPECT_TRUE(rig.events->events().empty());
  EXPECT_TRUE(rig.manager->is_connected());
  // Handles left: the manager's and the second reader's clone; the first reader closed its own.
  EXPECT_EQ(rig.sys->device->handles(), 2);  // the manager's and the new reader's
}

// --- monitor and exit --------------------------------------------------------

TEST(SerialMonitorTest, StartRunsTheMonitorOnItsOwnThread) {
  // Starting queues exactly one body, the monitor; a starter that refuses makes start throw
  // std::system_error.
  Rig rig;
  auto manager = start_serial_manager_with(rig.events, SerialDeps{rig.sys, rig.sys, rig.clock, rig.threads});
  EXPECT_EQ(rig.threads->bodies.size(), 1u);
  EXPECT_TRUE(manager->keep_running.load());
  rig.threads->refuse = true;
  EXPECT_THROW((void)start_serial_manager_with(rig.events, SerialDeps{rig.sys, rig.sys, rig.clock, rig.threads}),
               std::system_error);
}

// The monitor's first sleep is 500 ms; with the flag cleared during it, no connect is tried.
TEST(SerialMonitorTest, ClearedWithinTheFirstWaitMeansNoAttempt) {
  Rig rig;
  rig.clock->on_sleep = [&](std::size_t) { rig.manager->keep_running = false; };
  rig.manager->monitor_loop();
  EXPECT_EQ(rig.sys->listings, 0);
  EXPECT_EQ(rig.clock->sleeps, std::vector<std::chrono::milliseconds>{500ms});
}

// Sleep 1 is 500 ms and each later one 5000 ms; listings follow sleeps 1 and 2 and miss, the one
// after sleep 3 connects, and sleeps 4 to 6 bring no listing. The success clears last_error.
TEST(SerialMonitorTest, RetriesEvery5sUntilConnectedThenOnlyWatches) {
  Rig rig;
  rig.sys->device->clone_fails = true;
  rig.clock->on_sleep = [&](std::size_t n) {
    if (n == 3) rig.sys->ports = {"/dev/ttyUSB0"};  // plugged in during the second pause
    if (n == 6) rig.manager->keep_running = false;
  };
  rig.manager->monitor_loop();
  EXPECT_EQ(rig.clock->sleeps, (std::vector<std::chrono::milliseconds>{500ms, 5000ms, 5000ms, 5000ms,
                                                                          5000ms, 5000ms}));
  EXPECT_EQ(rig.sys->listings, 3);  // two misses, one connect, then nothing
  EXPECT_EQ(rig.manager->port_state().last_error, std::nullopt);
  EXPECT_TRUE(rig.manager->is_connected());
}

// The first pass connects; during sleep 2 the reader sees the query fail, emits one error event
// and drops the connection; the next pass reconnects, giving 2 listings.
TEST(SerialMonitorTest, UnplugThenReplugReconnectsAtTheNextPass) {
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  auto device = rig.sys->device;
  rig.clock->on_sleep = [&](std::size_t n) {
    if (n == 2) {
      // The reader sees the unplug and ends its connection.
      device->query_failure = PortError::from_errno(EIO);
      rig.threads->run_next();
      device->query_failure.reset();
      EXPECT_FALSE(rig.manager->is_connected());
    }
    if (n == 4) rig.manager->keep_running = false;
  };
  rig.manager->monitor_loop();
  EXPECT_EQ(rig.sys->listings, 2);
  EXPECT_TRUE(rig.manager->is_connected());
  EXPECT_EQ(rig.events->events().size(), 1u);
}

// With keep_running cleared, disconnect closes the manager's handle; the reader then closes its
// clone without an event, and monitor_loop returns without listing.
TEST(SerialExitTest, ExitDropsThePortAndTheReaderLetsGoOfItsHandle) {
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  ASSERT_TRUE(rig.manager->connect_port());
  EXPECT_EQ(rig.sys->device->handles(), 2);
  rig.manager->keep_running = false;
  rig.manager->disconnect_port();
  EXPECT_FALSE(rig.manager->is_connected());
  EXPECT_EQ(rig.sys->device->handles(), 1);
  rig.threads->run_next();
  EXPECT_EQ(rig.sys->device->handles(), 0);
  EXPECT_TRUE(rig.events->events().empty());
  // The monitor ends at its next check without another attempt.
  rig.manager->monitor_loop();
  EXPECT_EQ(rig.sys->listings, 1);
}

// --- a failure escaping a thread ---------------------------------------------

// Runs the next thread body on a thread of its own, as the system starter
// does, and answers what it wrote to standard error.
std::string run_on_own_thread(Rig& rig) {
  ::testing::internal::CaptureStderr();
  // Joined before the capture ends, so everything the body writes to standard error is captured.
  std::thread([&] { rig.threads->run_next(); }).join();
  return ::testing::internal::GetCapturedStderr();
}

// The report must start with the thread's name and "panicked at ", contain a "serial_manager.cpp:"
// location and end with ": " plus the message; rfind at position 0 checks the prefix.
void expect_report(const std::string& report, const std::string& thread, const std::string& message) {
  EXPECT_EQ(report.rfind("thread '" + thread + "' panicked at ", 0), 0u) << report;
  EXPECT_NE(report.find("serial_manager.cpp:"), std::string::npos) << report;
  const std::string tail = ": " + message + "\n";
  ASSERT_GE(report.size(), tail.size()) << report;
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail) << report;
}

// The query hook throws on the reader's thread: the report names the reader, its clone is closed,
// and the connection still writes.
TEST(SerialThreadFailureTest, ReaderReportsAndEndsAloneWhileItsConnectionServesOn) {
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  ASSERT_TRUE(rig.manager->connect_port());
  rig.sys->device->during_query = [] { throw std::runtime_error("query blew up"); };
  expect_report(run_on_own_thread(rig), kReaderThreadName, "query blew up");
  // Only the reader ended: its handle is closed, the connection still writes.
  EXPECT_EQ(rig.sys->device->handles(), 1);
  EXPECT_TRUE(rig.manager->is_connected());
  EXPECT_EQ(error_text(rig.manager->write_port(kFrame)), "3");
}

// A throw from the clock ends the monitor with a report, yet the manager still connects and writes
// when called directly.
TEST(SerialThreadFailureTest, MonitorReportsAndEndsAloneWhileTheManagerServesOn) {
  Rig rig;
  auto manager = start_serial_manager_with(rig.events, SerialDeps{rig.sys, rig.sys, rig.clock, rig.threads});
  rig.clock->on_sleep = [](std::size_t) { throw std::logic_error("clock broke"); };
  expect_report(run_on_own_thread(rig), kMonitorThreadName, "clock broke");
  rig.clock->on_sleep = nullptr;
  rig.sys->ports = {"/dev/ttyUSB0"};
  EXPECT_TRUE(manager->connect_port());
  EXPECT_EQ(error_text(manager->write_port(kFrame)), "3");
}

}  // namespace
}  // namespace pluv::serial::testing
