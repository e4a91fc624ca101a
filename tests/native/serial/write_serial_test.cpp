// The command's argument checking and its answers.

#include <gtest/gtest.h>

#include "commands/write_serial.hpp"
#include "fakes.hpp"

namespace pluv::serial::testing {
namespace {

using nlohmann::json;

// Every refusal begins with this prefix, and each case lists only the text after it.
const std::string kPrefix = "invalid args `data` for command `write_serial`: ";

struct ArgsCase {
  const char* name;
  app::InvokePayload payload;
  std::string refusal;  // empty: accepted
};

class WriteSerialArgs : public ::testing::TestWithParam<ArgsCase> {};

// Refusals come before any port work: the fake clock never slept and the lister was never asked.
TEST_P(WriteSerialArgs, RefusedAtOnceWithoutTouchingThePort) {
  const ArgsCase& c = GetParam();
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  auto answer = commands::write_serial(rig.manager, c.payload);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), kPrefix + c.refusal);
  EXPECT_TRUE(rig.clock->sleeps.empty());
  EXPECT_EQ(rig.sys->listings, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, WriteSerialArgs,
    ::testing::Values(
        ArgsCase{"RawBody", app::RawBody{1, 2, 3},
                 "command write_serial expected a value for key data but the IPC call used a bytes payload"},
        ArgsCase{"MissingKey", json{{"bytes", {1}}}, "command write_serial missing required key data"},
        ArgsCase{"NotAnObject", json::array({1, 2}), "command write_serial missing required key data"},
        ArgsCase{"NotAnArray", json{{"data", "01 02"}},
                 "expected an array of integers from 0 to 255, found string \"01 02\""},
        ArgsCase{"ObjectData", json{{"data", {{"0", 1}}}},
                 "expected an array of integers from 0 to 255, found an object"},
        ArgsCase{"Negative", json{{"data", {1, -1}}},
                 "expected an integer from 0 to 255 at index 1, found integer `-1`"},
        ArgsCase{"TooLarge", json{{"data", {256}}},
                 "expected an integer from 0 to 255 at index 0, found integer `256`"},
        ArgsCase{"Fraction", json{{"data", {1.5}}},
                 "expected an integer from 0 to 255 at index 0, found floating-point number `1.5`"},
        ArgsCase{"WholeFloat", json::parse(R"({"data":[2.0]})"),
                 "expected an integer from 0 to 255 at index 0, found floating-point number `2.0`"},
        ArgsCase{"Boolean", json{{"data", {true}}},
                 "expected an integer from 0 to 255 at index 0, found boolean `true`"},
        ArgsCase{"DigitText", json{{"data", {"1"}}},
                 "expected an integer from 0 to 255 at index 0, found string \"1\""},
        ArgsCase{"Null", json::parse(R"({"data":[3,null]})"),
                 "expected an integer from 0 to 255 at index 1, found null"},
        ArgsCase{"NullData", json::parse(R"({"data":null})"),
                 "expected an array of integers from 0 to 255, found null"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteSerialTest, ReadsEveryByteInOrder) {
  // Extra keys such as "hw" and "x" are ignored, and the bytes keep their order.
  auto bytes = commands::read_write_serial_data(json::parse(R"({"data":[0,1,171,255],"hw":7,"x":true})"));
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes.value(), (Bytes{0, 1, 171, 255}));
}

TEST(WriteSerialTest, WithoutAManagerTheStateIsMissing) {
  // A null manager is reported before data is examined, so even a RawBody payload fails.
  auto answer = commands::write_serial(nullptr, json{{"data", {1}}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "state not registered for field `hw` of command `write_serial`");
  // data is not looked at
  EXPECT_FALSE(commands::write_serial(nullptr, app::RawBody{}).ok());
}

TEST(WriteSerialTest, AnswersTheCountOrTheErrorText) {
  Rig rig;
  rig.sys->ports = {"/dev/ttyUSB0"};
  ASSERT_TRUE(rig.manager->connect_port());

  // The count is answered as an unsigned JSON number, and an "hw" key in the payload is accepted.
  auto written = commands::write_serial(rig.manager, json{{"data", {1, 2, 3}}, {"hw", nullptr}});
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value().dump(), "3");
  EXPECT_TRUE(written.value().is_number_unsigned());

  auto empty = commands::write_serial(rig.manager, json{{"data", json::array()}});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value().dump(), "0");

  // A device write failure is answered as the operation-failed text followed by the port error's
  // io_text.
  rig.sys->device->write_failure = PortError::from_errno(EIO);
  auto failed = commands::write_serial(rig.manager, json{{"data", {1}}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "串口操作失败: Input/output error (os error 5)");
}

TEST(WriteSerialTest, NoPortAnswersAfterTheWait) {
  Rig rig;
  auto answer = commands::write_serial(rig.manager, json{{"data", {1}}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "串口未连接: 未发现可用串口");
  // With no port listed, the command waits the full 15,000 ms on the fake clock before answering
  // not-connected.
  EXPECT_EQ(rig.clock->elapsed(), std::chrono::milliseconds(15000));
}

}  // namespace
}  // namespace pluv::serial::testing
