// The invoke bridge: which calls are taken, refused or rejected as
// malformed, and that every call gets exactly one answer.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/bridge/bridge.hpp"
#include "app/bridge/invoke_message.hpp"
#include "app/command_table.hpp"
#include "app/runtime/task_pool.hpp"
#include "bridge_fakes.hpp"

namespace {

using nlohmann::json;
using pluv::app::AppHandle;
using pluv::app::Bridge;
using pluv::app::Invocation;
using pluv::testing::AnswerLog;
using pluv::testing::ManualRunner;
using pluv::testing::RecordingEmitter;

// Has the shape make_bridge_token gives: 32 lowercase hex characters. Each bridge here is built
// with it, and messages must carry it in their top-level "token" member.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
// The sender URL a message is handled as coming from by default; it lies on the bridge's origin.
constexpr const char* kPage = "pluv://app.localhost/overview";

// Builds a well-formed message with the test token. args defaults to an empty object, and cmd is a
// json so that rows can pass a number instead.
std::string call(const json& cmd, const json& args = json::object()) {
  return json{{"token", kToken}, {"cmd", cmd}, {"args", args}}.dump();
}

// Each case gets a fresh bridge, and any task a command spawns waits in the ManualRunner until
// send runs it. Members are built in declaration order, so runner, app, handled and payloads exist
// before the bridge whose handler records into them.
struct Harness {
  std::shared_ptr<ManualRunner> runner = std::make_shared<ManualRunner>();
  AppHandle app{std::make_shared<RecordingEmitter>(), runner};
  std::vector<std::string> handled;  // names the command handler saw
  std::vector<pluv::app::InvokePayload> payloads;
  // The command table under test: the real one, with a spy in front.
  Bridge bridge{{kToken, "pluv://app.localhost"}, app, [this](Invocation& inv) {
                  handled.push_back(inv.command());
                  payloads.push_back(inv.payload());
                  return pluv::app::dispatch_command(inv);
                }};
  std::shared_ptr<AnswerLog> log = AnswerLog::make();

  // Hands over one message, runs every queued task so that deferred commands answer, and checks
  // that exactly one answer arrived. When none came, it returns a null json so the comparison
  // fails without reading past the end.
  json send(std::string_view message, std::string_view page = kPage) {
    std::size_t before = log->answers().size();
    bridge.handle_message(message, page, log->sink(log));
    runner->run_all();
    auto answers = log->answers();
    EXPECT_EQ(answers.size(), before + 1) << "exactly one answer for " << message;
    return answers.size() > before ? answers.back() : json();
  }
};

// The two answer shapes: {"ok":false,"error":...} and {"ok":true,"value":...}.
json rejected(const std::string& text) { return json{{"ok", false}, {"error", text}}; }
json resolved(const json& value) { return json{{"ok", true}, {"value", value}}; }

struct RefusalCase {
  const char* what;
  std::string message;
  std::string page;
  json answer;
};

TEST(Bridge, RefusedAndMalformedCallsAreAnsweredOnceAndNeverReachTheCommands) {
  const std::string refused = "invoke refused: the call did not come from the application's page";
  const std::string acl = " not allowed by ACL";
  // Text that is not a JSON object gets the malformed answer even without a token. A missing,
  // wrong or non-text top-level token, or a page off the app's origin, gets a single refusal text
  // whatever the cause. Bytes after the object (even after a NUL) and a number outside double
  // range make a message malformed. Framework commands other than listen and unlisten are rejected
  // by ACL, with names compared case-sensitively.
  const RefusalCase cases[] = {
      {"not JSON", "{oops", kPage, rejected("malformed invoke message: not a JSON object")},
      {"empty", "", kPage, rejected("malformed invoke message: not a JSON object")},
      {"array", "[1,2]", kPage, rejected("malformed invoke message: not a JSON object")},
      {"no token", json{{"cmd", "write_serial"}}.dump(), kPage, rejected(refused)},
      {"wrong token", json{{"token", "guess"}, {"cmd", "write_serial"}}.dump(), kPage, rejected(refused)},
      {"token not text", json{{"token", 1}, {"cmd", "write_serial"}}.dump(), kPage, rejected(refused)},
      {"token only inside args", json{{"cmd", "write_serial"}, {"args", {{"token", kToken}}}}.dump(), kPage,
       rejected(refused)},
      {"token an object holding it", json{{"token", {{"token", kToken}}}, {"cmd", "write_serial"}}.dump(), kPage,
       rejected(refused)},
      // Of repeated members the last one counts, as in the parsed message.
      {"token repeated, the last one wrong", R"({"token":")" + std::string(kToken) + R"(","cmd":"nope","token":"x"})",
       kPage, rejected(refused)},
      {"foreign page", call("write_serial"), "https://evil.example/", rejected(refused)},
      {"look-alike host", call("write_serial"), "pluv://app.localhost.evil/", rejected(refused)},
      {"blank page", call("write_serial"), "about:blank", rejected(refused)},
      {"no page", call("write_serial"), "", rejected(refused)},
      {"no cmd", json{{"token", kToken}}.dump(), kPage, rejected("malformed invoke message: `cmd` must be a text")},
      {"a number beyond a double", R"({"token":")" + std::string(kToken) + R"(","cmd":"nope","args":{"n":-1e999}})",
       kPage, rejected("malformed invoke message: a number beyond the range of a double")},
      // A strict reader would stop at the NUL as at the end.
      {"a NUL after the object", call("nope") + std::string("\0{", 2), kPage,
       rejected("malformed invoke message: not a JSON object")},
      {"cmd number", call(12), kPage, rejected("malformed invoke message: `cmd` must be a text")},
      {"args list", call("write_serial", json::array({1})), kPage,
       rejected("malformed invoke message: `args` must be an object")},
      {"args text", call("write_serial", "x"), kPage, rejected("malformed invoke message: `args` must be an object")},
      {"raw not bytes", json{{"token", kToken}, {"cmd", "write_serial"}, {"raw", {1, 256}}}.dump(), kPage,
       rejected("malformed invoke message: `raw` must be a list of bytes")},
      {"raw text", json{{"token", kToken}, {"cmd", "write_serial"}, {"raw", "abc"}}.dump(), kPage,
       rejected("malformed invoke message: `raw` must be a list of bytes")},
      // Framework commands other than listen/unlisten.
      {"event emit", call("plugin:event|emit", {{"event", "x"}}), kPage, rejected("Command plugin:event|emit" + acl)},
      {"window close", call("plugin:window|close"), kPage, rejected("Command plugin:window|close" + acl)},
      {"listen look-alike", call("plugin:event|Listen"), kPage, rejected("Command plugin:event|Listen" + acl)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    EXPECT_EQ(h.send(c.message, c.page), c.answer);
    // No refused or malformed message reached the command table.
    EXPECT_TRUE(h.handled.empty());
  }
}

// A message whose `args` hold `levels` arrays, one inside the other.
std::string nested_call(std::size_t levels) {
  std::string open = R"({"token":")" + std::string(kToken) + R"(","cmd":"write_serial","args":{"data":)";
  return open + std::string(levels, '[') + std::string(levels, ']') + "}}";
}

TEST(Bridge, MessagesNestedTooDeepOrTooLongAreRefusedAndTheNextIsAnswered) {
  using pluv::app::kMaxMessageBytes;
  using pluv::app::kMaxMessageDepth;
  const std::string too_deep =
      "malformed invoke message: nested deeper than " + std::to_string(kMaxMessageDepth) + " arrays and objects";
  const std::string too_long = "malformed invoke message: longer than " + std::to_string(kMaxMessageBytes) + " bytes";
  std::string padded = call("nope", {{"pad", ""}});
  // The 7 characters of "pad":" put the insert point just past the value's opening quote. The
  // padding therefore stays inside a text, and the message stays valid JSON at exactly
  // kMaxMessageBytes + 1 bytes.
  padded.insert(padded.find(R"("pad":"")") + 7, kMaxMessageBytes + 1 - padded.size(), 'x');
  ASSERT_EQ(padded.size(), kMaxMessageBytes + 1);
  // Depth is refused even where no token exists and where the brackets never close, so a deep
  // message is stopped while it is being read, before any token check or end of input.
  const RefusalCase cases[] = {
      // The message's own object and `args` are two of the levels.
      {"100,000 levels", nested_call(100'000), kPage, rejected(too_deep)},
      {"one level too many", nested_call(kMaxMessageDepth - 1), kPage, rejected(too_deep)},
      {"deep before the token", "{\"x\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}", kPage,
       rejected(too_deep)},
      {"deep and unclosed", std::string(100'000, '['), kPage, rejected(too_deep)},
      {"one byte over the cap", padded, kPage, rejected(too_long)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    EXPECT_EQ(h.send(c.message, c.page), c.answer);
    EXPECT_TRUE(h.handled.empty());
    // The bridge is still there for the next call.
    EXPECT_EQ(h.send(call("plugin:event|listen", {{"event", "serial:error"}, {"handler", 7}})), resolved(1));
  }
}

TEST(Bridge, LongButFlatMessagesAndTheDeepestAllowedAreAnswered) {
  // About 7 MB of byte values from 0 to 255: long, but flat and under the size cap.
  std::string bytes = R"({"token":")" + std::string(kToken) + R"(","cmd":"nope","raw":[)";
  for (int i = 0; i < 2'000'000; ++i) bytes += std::to_string(i % 256) + ",";
  // Replaces the final comma with the list's closing bracket.
  bytes.back() = ']';
  bytes += "}";
  std::string at_the_cap = call("nope", {{"pad", ""}});
  // Pads the same way, but to exactly kMaxMessageBytes, the longest message still read.
  at_the_cap.insert(at_the_cap.find(R"("pad":"")") + 7, pluv::app::kMaxMessageBytes - at_the_cap.size(), 'x');
  const std::pair<const char*, std::string> cases[] = {
      {"a 5 MB text", call("nope", {{"note", std::string(5'000'000, 's')}})},
      {"2 million bytes", bytes},
      {"exactly as long as allowed", at_the_cap},
  };
  for (const auto& [what, message] : cases) {
    SCOPED_TRACE(what);
    Harness h;
    // "nope" names no command, so this answer shows that the message was read in full and reached
    // the table.
    EXPECT_EQ(h.send(message), rejected("Command nope not found"));
  }
  // As deep as allowed: write_serial itself answers (no serial manager here).
  Harness h;
  // kMaxMessageDepth - 2 arrays plus the message and args reach exactly the cap. The call gets
  // through to write_serial, which fails for want of its hw state.
  EXPECT_EQ(h.send(nested_call(pluv::app::kMaxMessageDepth - 2)),
            rejected("state not registered for field `hw` of command `write_serial`"));
}

// A message whose `args` are the given JSON text; the message's own object
// and `args` are two levels.
std::string call_with_args(std::string_view args_text, std::string_view token = kToken) {
  return R"({"token":")" + std::string(token) + R"(","cmd":"nope","args":)" + std::string(args_text) + "}";
}

// `count` empty objects side by side: an array's elements or one object's members.
std::string empty_objects(std::size_t count, bool as_members) {
  std::string text(1, as_members ? '{' : '[');
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    if (as_members) text += "\"k" + std::to_string(i) + "\":";
    text += "{}";
  }
  return text + (as_members ? '}' : ']');
}

// Many values side by side cost a reader that walks an object's siblings
// each time one closes the square of their number. The outline pass counts
// its steps, which must stay within the text's length, so such a reader
// fails here by what it does, not by how long it takes.
struct WideMessages {
  // Each "{}," takes three characters, so the array holds roughly 600,000 characters of siblings
  // at one level.
  const std::string array = R"({"a":)" + empty_objects(200'000, false) + "}";
  const std::string members = empty_objects(100'000, true);
};

// The steps the outline pass took over `text`, whatever it answered.
std::size_t outline_steps(std::string_view text) {
  std::size_t steps = 0;
  (void)pluv::app::outline_invoke_message(text, &steps);
  return steps;
}

// What a stranger posts is refused after one pass over its text that builds
// no value, however wide it is.
TEST(Bridge, WideMessagesOfStrangersAreRefusedUnbuilt) {
  using pluv::app::kMaxMessageDepth;
  const std::string too_deep =
      "malformed invoke message: nested deeper than " + std::to_string(kMaxMessageDepth) + " arrays and objects";
  const std::string refused = "invoke refused: the call did not come from the application's page";
  const WideMessages wide;
  // The deep branch is inserted before the final "]}", as the array's last element. The message,
  // args, the array and kMaxMessageDepth - 2 more arrays come to one level past the cap. With the
  // right token, this shows depth is refused for the page's own messages too.
  std::string deep_at_the_end = wide.array;
  deep_at_the_end.insert(deep_at_the_end.size() - 2,
                         "," + std::string(kMaxMessageDepth - 2, '[') + std::string(kMaxMessageDepth - 2, ']'));
  const RefusalCase cases[] = {
      {"200,000 empty objects in an array", call_with_args(wide.array, "guess"), kPage, rejected(refused)},
      {"100,000 empty objects in one object", call_with_args(wide.members, "guess"), kPage, rejected(refused)},
      {"the array, one branch too deep at its end", call_with_args(deep_at_the_end), kPage, rejected(too_deep)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    EXPECT_EQ(h.send(c.message, c.page), c.answer);
    EXPECT_TRUE(h.handled.empty());
    // The pass takes no more steps than the message has characters, for the refused strangers and
    // for the deep one alike.
    EXPECT_LE(outline_steps(c.message), c.message.size());
  }
}

// A long number is refused as soon as it is longer than any a call holds:
// a reader that turned 16 MiB of digits into a value would take a second
// of the event loop's time. How far the pass read shows in its steps.
TEST(Bridge, ALongNumberIsRefusedAsSoonAsItIsTooLong) {
  using pluv::app::kMaxMessageBytes;
  using pluv::app::kMaxNumberChars;
  const std::string too_long =
      "malformed invoke message: a number longer than " + std::to_string(kMaxNumberChars) + " characters";
  // A message of about 16 MiB whose `args` hold one number of `head`,
  // then as many of `fill` as fit.
  auto huge_number = [](std::string_view head, char fill) {
    // Each message is exactly kMaxMessageBytes long, so the size check passes it and only the
    // number's length can refuse it.
    std::string text = R"({"token":")" + std::string(kToken) + R"(","cmd":"nope","args":{"n":)" + std::string(head);
    // The 2 characters held back are for the closing "}}" appended on return.
    text.append(kMaxMessageBytes - text.size() - 2, fill);
    return text + "}}";
  };
  const struct {
    const char* what;
    std::string message;
  } cases[] = {
      {"16 MiB of digits", huge_number("1", '7')},
      {"an exponent of 16 MiB of digits", huge_number("1e9", '9')},
      {"a fraction of 16 MiB of digits", huge_number("-0.", '0')},
      {"one character too long", call_with_args(R"({"n":)" + std::string(kMaxNumberChars + 1, '1') + "}")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    EXPECT_EQ(h.send(c.message), rejected(too_long));
    // 200 steps cover the prefix before the number plus a little more than kMaxNumberChars
    // characters. The pass therefore stopped soon after the cap instead of reading megabytes of
    // digits.
    EXPECT_LE(outline_steps(c.message), std::size_t{200});
  }
}

// The outline pass takes what a strict JSON reader takes, and nothing else:
// what it lets through is parsed with the same text.
TEST(Bridge, TheOutlineTakesWhatAStrictReaderTakes) {
  // A message the outline accepts is read in full and reaches the table, which knows no "nope";
  // every other message gets the not-an-object answer.
  const json taken = rejected("Command nope not found");
  const json not_json = rejected("malformed invoke message: not a JSON object");
  // Rejected rows cover leading zeros, bare dots, plus signs, incomplete exponents and literals,
  // trailing commas, a missing colon, a non-text key, bad escapes, a raw tab, non-UTF-8 bytes and
  // a surrogate encoded directly in UTF-8. A 32-digit number, the longest allowed, is still taken.
  const struct {
    const char* args;
    bool valid;
  } cases[] = {
      {R"({"n":0})", true},
      {R"({"n":-0.5e+10})", true},
      {R"({"n":-2.2250738585072014e-308})", true},
      {R"({"n":12345678901234567890123456789012})", true},  // as long as allowed
      {R"({"n":1E3,"m":[true,false,null]})", true},
      {" {\t\"s\" :\r\n\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\"} ", true},
      {R"({"s":"\ud83d\ude00 \u4e32"})", true},
      {"{\"s\":\"\xE4\xB8\xB2\xF0\x9F\x98\x80\"}", true},
      {R"({"n":01})", false},
      {R"({"n":1.})", false},
      {R"({"n":.5})", false},
      {R"({"n":+1})", false},
      {R"({"n":1e})", false},
      {R"({"n":-})", false},
      {R"({"n":1-2})", false},
      {R"({"b":tru})", false},
      {R"({"b":nul})", false},
      {R"({"a":[1,]})", false},
      {R"({"a":1,})", false},
      {R"({"a" 1})", false},
      {R"({1:1})", false},
      {R"({"s":"\x"})", false},
      {R"({"s":"\u12"})", false},
      {"{\"s\":\"tab\there\"}", false},
      {"{\"s\":\"\xFF\"}", false},
      {"{\"s\":\"\xED\xA0\xBD\"}", false},  // a surrogate in UTF-8
      {R"({"s":"unclosed})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Each row's verdict is first checked against nlohmann::json::accept on the args alone, so the
    // table itself follows a strict reader.
    ASSERT_EQ(json::accept(c.args), c.valid);
    Harness h;
    // The bridge must reach the same verdict on the full message.
    EXPECT_EQ(h.send(call_with_args(c.args)), c.valid ? taken : not_json);
  }
}

// JSON.stringify writes a lone surrogate as an escape, which no strict
// reader takes: the page is told which one it was.
TEST(Bridge, ALoneSurrogateIsRefusedByName) {
  const std::string lone = "malformed invoke message: a text holds the lone surrogate ";
  const struct {
    const char* args;
    std::string answer;
  } cases[] = {
      {R"({"s":"\ud83d"})", lone + "\\ud83d"},       {R"({"s":"x\uDC00y"})", lone + "\\uDC00"},
      {R"({"s":"\ud83d\u0041"})", lone + "\\ud83d"}, {R"({"s":"\ud83d\ud83d\ude00"})", lone + "\\ud83d"},
      {R"({"\udbff":1})", lone + "\\udbff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Harness h;
    EXPECT_EQ(h.send(call_with_args(c.args)), rejected(c.answer));
  }
}

// The page's own wide messages are read whole and reach the commands. (The
// sanitizer builds leave this out: building and copying the values takes
// them seconds, and the values cross no thread.)
TEST(Bridge, WideMessagesOfThePageAreParsed) {
  // With the right token, the same wide args are built whole, and the handler's payload equals a
  // separate parse of the args text.
  const WideMessages wide;
  for (const auto* args : {&wide.array, &wide.members}) {
    Harness h;
    EXPECT_EQ(h.send(call_with_args(*args)), rejected("Command nope not found"));
    ASSERT_EQ(h.payloads.size(), 1u);
    EXPECT_EQ(std::get<json>(h.payloads[0]), json::parse(*args));
  }
}

// Brackets inside texts, keys and escapes are not nesting; a backslash
// escapes one character only.
TEST(Bridge, NestingIsCountedOutsideTextsOnly) {
  using pluv::app::kMaxMessageDepth;
  const std::string too_deep =
      "malformed invoke message: nested deeper than " + std::to_string(kMaxMessageDepth) + " arrays and objects";
  const json taken = rejected("Command nope not found");
  // Arrays inside `args`: with the message and `args` themselves, `levels` + 2.
  auto arrays = [](int levels, std::string_view inside = "") {
    return std::string(levels, '[') + std::string(inside) + std::string(levels, ']');
  };
  const std::string opens(40, '['), closes(40, ']');
  // In the escaped-quote row, every quote but the last is escaped, so each text runs to its end.
  // In the backslash row, "\\" is an escaped backslash, which leaves the next quote free to close
  // the text; a scanner that took that quote as escaped would stay in the text and miss the arrays
  // after it.
  const struct {
    const char* what;
    std::string args;
    json answer;
  } cases[] = {
      {"32 levels", R"({"d":)" + arrays(kMaxMessageDepth - 2) + "}", taken},
      {"33 levels", R"({"d":)" + arrays(kMaxMessageDepth - 1) + "}", rejected(too_deep)},
      {"opening brackets in a text", R"({"s":")" + opens + R"({{{{"})", taken},
      {"opening brackets in a key", R"({")" + opens + R"(":1})", taken},
      {"brackets after an escaped quote", R"({"s":"\")" + opens + R"(\"\\\")" + opens + R"("})", taken},
      {"brackets written as escapes", R"({"s":"\u005b\u005B\u007b"})", taken},
      {"32 levels with brackets in the innermost text",
       R"({"d":)" + arrays(kMaxMessageDepth - 2, R"("[[[[\"]]]]")") + "}", taken},
      // A text ending in an escaped backslash ends there: what follows nests.
      {"33 levels after a text ending in a backslash", R"({"s":"\\","d":)" + arrays(kMaxMessageDepth - 1) + "}",
       rejected(too_deep)},
      // Closing brackets in a text close nothing.
      {"33 levels after closing brackets in a text",
       R"({"d":[")" + closes + R"(",)" + arrays(kMaxMessageDepth - 2) + "]}", rejected(too_deep)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    EXPECT_EQ(h.send(call_with_args(c.args)), c.answer);
  }
}

// Every name other than the framework commands reaches the table once. Only the exact
// "write_serial", with no case change, space or suffix, is taken, and it then fails for its own
// reason because no serial state is registered.
TEST(Bridge, OnlyTheExactNameWriteSerialIsTaken) {
  struct Case {
    std::string name;
    bool taken;
  };
  const Case cases[] = {
      {"write_serial", true},  {"Write_serial", false}, {"write_serial ", false}, {" write_serial", false},
      {"write_seria", false},  {"WRITE_SERIAL", false}, {"write_serial2", false}, {"", false},
      {"plugin:event", false}, {"read_serial", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    json answer = h.send(call(c.name, {{"data", {1, 2}}}));
    ASSERT_EQ(h.handled.size(), 1u) << "every application command is offered to the table";
    EXPECT_FALSE(answer["ok"].get<bool>());
    if (c.taken)
      EXPECT_NE(answer["error"], "Command " + c.name + " not found") << "write_serial itself answers";
    else
      EXPECT_EQ(answer, rejected("Command " + c.name + " not found"));
  }
}

// handle_message returns before the command runs, and the answer appears only once the queued task
// runs.
TEST(Bridge, WriteSerialRunsAsATaskAndAnswersLater) {
  Harness h;
  h.bridge.handle_message(call("write_serial", {{"data", {1, 2, 3}}}), kPage, h.log->sink(h.log));
  EXPECT_TRUE(h.log->answers().empty()) << "the event loop never waits for the command";
  // The call left exactly one task in the queue.
  ASSERT_EQ(h.runner->queue.size(), 1u);
  h.runner->run_all();
  ASSERT_EQ(h.log->answers().size(), 1u);
  // No serial manager is registered in this app.
  EXPECT_FALSE(h.log->answers()[0]["ok"].get<bool>());
  ASSERT_EQ(h.payloads.size(), 1u);
  EXPECT_EQ(std::get<json>(h.payloads[0]), json({{"data", {1, 2, 3}}}));
}

// No args and "args": null both arrive as an empty JSON object, while a raw list arrives as
// RawBody bytes.
TEST(Bridge, ArgumentsArriveAsJsonOrRawBytes) {
  Harness h;
  h.send(json{{"token", kToken}, {"cmd", "write_serial"}}.dump());
  h.send(json{{"token", kToken}, {"cmd", "write_serial"}, {"args", nullptr}}.dump());
  h.send(json{{"token", kToken}, {"cmd", "write_serial"}, {"raw", {0, 127, 255}}}.dump());
  ASSERT_EQ(h.payloads.size(), 3u);
  EXPECT_EQ(std::get<json>(h.payloads[0]), json::object());
  EXPECT_EQ(std::get<json>(h.payloads[1]), json::object());
  EXPECT_EQ(std::get<pluv::app::RawBody>(h.payloads[2]), (pluv::app::RawBody{0, 127, 255}));
}

// Ids count from 1 per bridge, in call order. A handler of 4000000000 fits in 32 unsigned bits and
// is taken, whereas 4294967296 is refused below.
TEST(Bridge, ListenAndUnlisten) {
  Harness h;
  EXPECT_EQ(h.send(call("plugin:event|listen", {{"event", "serial:received"}, {"handler", 4000000000u}})), resolved(1));
  EXPECT_EQ(h.send(call("plugin:event|listen", {{"event", "serial:error"}, {"handler", 7}})), resolved(2));
  EXPECT_EQ(h.send(call("plugin:event|listen", {{"event", "serial:received"}, {"handler", 9}})), resolved(3));
  EXPECT_EQ(h.bridge.listeners().size(), 3u);
  EXPECT_TRUE(h.handled.empty()) << "event commands never reach the command table";

  // unlisten removes a listener by the pair of event name and id.
  EXPECT_EQ(h.send(call("plugin:event|unlisten", {{"event", "serial:received"}, {"eventId", 1}})), resolved(nullptr));
  EXPECT_EQ(h.bridge.listeners().size(), 2u);
  // Unknown or already removed ids are fine.
  EXPECT_EQ(h.send(call("plugin:event|unlisten", {{"event", "serial:received"}, {"eventId", 1}})), resolved(nullptr));
  // Id 3 belongs to serial:received, so asking under serial:error removes nothing.
  EXPECT_EQ(h.send(call("plugin:event|unlisten", {{"event", "serial:error"}, {"eventId", 3}})), resolved(nullptr));
  EXPECT_EQ(h.bridge.listeners().size(), 2u) << "an id only removes its own event's listener";
}

TEST(Bridge, ListenAndUnlistenArgumentErrors) {
  const std::string bad_event =
      "invalid args `event` for command `listen`: expected an event name of letters, digits, `-`, `/`, `:` and `_`";
  const std::string bad_handler =
      "invalid args `handler` for command `listen`: expected a callback id from transformCallback";
  const std::string bad_id =
      "invalid args `eventId` for command `unlisten`: expected a listener id from plugin:event|listen";
  // An event name must be non-empty text of the listed characters. A handler that is missing,
  // negative, fractional, text or 2^32 is refused. With both arguments missing, the event is the
  // one reported, so it is checked first.
  const std::pair<json, std::string> listen_cases[] = {
      {json::object(), bad_event},
      {{{"event", ""}, {"handler", 1}}, bad_event},
      {{{"event", "serial received"}, {"handler", 1}}, bad_event},
      {{{"event", 5}, {"handler", 1}}, bad_event},
      {{{"event", "serial:received"}}, bad_handler},
      {{{"event", "serial:received"}, {"handler", -1}}, bad_handler},
      {{{"event", "serial:received"}, {"handler", 1.5}}, bad_handler},
      {{{"event", "serial:received"}, {"handler", "1"}}, bad_handler},
      {{{"event", "serial:received"}, {"handler", 4294967296ull}}, bad_handler},
  };
  for (const auto& [args, text] : listen_cases) {
    SCOPED_TRACE(args.dump());
    Harness h;
    EXPECT_EQ(h.send(call("plugin:event|listen", args)), rejected(text));
    // A rejected listen registers nothing.
    EXPECT_EQ(h.bridge.listeners().size(), 0u);
  }
  Harness h;
  EXPECT_EQ(h.send(call("plugin:event|unlisten", {{"event", "serial:received"}})), rejected(bad_id));
  EXPECT_EQ(h.send(call("plugin:event|unlisten", {{"event", "serial:received"}, {"eventId", "1"}})), rejected(bad_id));
  // A raw byte list in place of args has no event name to offer, so listen rejects it.
  EXPECT_EQ(h.send(json{{"token", kToken}, {"cmd", "plugin:event|listen"}, {"raw", {1}}}.dump()),
            rejected("invalid args `event` for command `listen`: expected an argument object"));
}

TEST(Bridge, EventsReachEveryListenerOfTheirNameUntilANewDocument) {
  Harness h;
  h.send(call("plugin:event|listen", {{"event", "serial:received"}, {"handler", 11}}));
  h.send(call("plugin:event|listen", {{"event", "serial:error"}, {"handler", 12}}));
  h.send(call("plugin:event|listen", {{"event", "serial:received"}, {"handler", 13}}));

  // Builds one call to window.__pluvShellDeliver with a batch holding one [handler, {event, id,
  // payload}] pair per listener of that event, in id order. Here that means handlers 11 and 13
  // with ids 1 and 3, while handler 12 listens to another event.
  std::string script = h.bridge.event_script("serial:received", {{"bytes", {170, 187}}});
  const std::string prefix = "window.__pluvShellDeliver(";
  ASSERT_TRUE(script.starts_with(prefix)) << script;
  ASSERT_TRUE(script.ends_with(");"));
  // Strips the prefix and the 2 closing characters ");" to get the JSON batch.
  json batch = json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2));
  EXPECT_EQ(batch, json::parse(R"([[11, {"event": "serial:received", "id": 1, "payload": {"bytes": [170, 187]}}],
                                   [13, {"event": "serial:received", "id": 3, "payload": {"bytes": [170, 187]}}]])"));

  // An event with no listeners gives an empty script.
  EXPECT_EQ(h.bridge.event_script("serial:other", json::object()), "");
  // new_document drops every listener but keeps the id counter, so the next listen after three
  // gets id 4.
  h.bridge.new_document();
  EXPECT_EQ(h.bridge.event_script("serial:received", json::object()), "");
  EXPECT_EQ(h.bridge.event_script("serial:error", json::object()), "");
  // Ids go on counting in the new document.
  EXPECT_EQ(h.send(call("plugin:event|listen", {{"event", "serial:error"}, {"handler", 5}})), resolved(4));
}

TEST(Bridge, InvalidUtf8IsReplacedNeverFatal) {
  Harness h;
  h.send(call("plugin:event|listen", {{"event", "serial:error"}, {"handler", 1}}));
  std::string script;
  // \xFF and \xFE each become one U+FFFD, and the cut-off \xE2\x82 becomes one more; building the
  // script does not throw.
  ASSERT_NO_THROW(script = h.bridge.event_script("serial:error", {{"error", "COM\xFF\xFE port \xE2\x82"}}));
  EXPECT_NE(script.find("COM\uFFFD\uFFFD port \uFFFD"), std::string::npos) << script;

  auto log = AnswerLog::make();
  // A reject text is cleaned the same way, with \xC0\xAF becoming two U+FFFD.
  Invocation inv("write_serial", json::object(), h.app, log->sink(log));
  ASSERT_NO_THROW(inv.reject("串口设备错误: \xC0\xAF"));
  EXPECT_EQ(log->answers().at(0), rejected("串口设备错误: \uFFFD\uFFFD"));
}

// ------------------------------------------------------- answered exactly once

TEST(Invocation, FirstAnswerWinsAndADroppedCallIsRejected) {
  Harness h;
  auto log = AnswerLog::make();
  {
    // Answers after the first are ignored. An invocation destroyed without an answer rejects
    // itself as ended without an answer. Move-assigning into b first answers b's own pending call,
    // and moved-from invocations send nothing when destroyed. So a's call is heard only through
    // c's resolve(true), for four answers in all.
    Invocation inv("write_serial", json::object(), h.app, log->sink(log));
    inv.resolve(3);
    inv.reject("late");
    inv.resolve(4);
  }
  { Invocation dropped("write_serial", json::object(), h.app, log->sink(log)); }
  {
    Invocation a("write_serial", json::object(), h.app, log->sink(log));
    Invocation b("other", json::object(), h.app, log->sink(log));
    b = std::move(a);  // b's own call is answered before it takes a's
    Invocation c(std::move(b));
    c.resolve(true);
  }
  EXPECT_EQ(log->answers(), (std::vector<json>{resolved(3), rejected("Command write_serial ended without an answer"),
                                               rejected("Command other ended without an answer"), resolved(true)}));
}

TEST(Bridge, AHandlerThatThrowsOrDropsTheCallStillAnswersOnce) {
  auto runner = std::make_shared<ManualRunner>();
  AppHandle app(std::make_shared<RecordingEmitter>(), runner);
  // A handler that throws while still holding the invocation is answered "failed" with the
  // exception's text. If it first moved the invocation into a local, that local answers "ended
  // without an answer" when it is destroyed, during unwinding or at return, and the bridge adds no
  // second answer.
  const std::pair<pluv::app::CommandHandler, std::string> cases[] = {
      {[](Invocation&) -> bool { throw std::runtime_error("boom"); }, "Command write_serial failed: boom"},
      {[](Invocation& inv) -> bool {
         Invocation taken = std::move(inv);
         throw std::runtime_error("boom");
       },
       "Command write_serial ended without an answer"},
      {[](Invocation& inv) {
         Invocation taken = std::move(inv);
         return true;
       },
       "Command write_serial ended without an answer"},
  };
  for (const auto& [handler, text] : cases) {
    SCOPED_TRACE(text);
    Bridge bridge({kToken, "pluv://app.localhost"}, app, handler);
    auto log = AnswerLog::make();
    bridge.handle_message(call("write_serial"), kPage, log->sink(log));
    // These handlers spawn no task, so the answer is already there when handle_message returns.
    EXPECT_EQ(log->answers(), std::vector<json>{rejected(text)});
  }
}

TEST(CommandTable, TasksOnTheWorkerPoolEachAnswerOnce) {
  // Three workers run the 24 calls that the test thread hands in.
  auto pool = pluv::app::WorkerPool::start(3, "test-task");
  AppHandle app(std::make_shared<RecordingEmitter>(), pool);
  Bridge bridge({kToken, "pluv://app.localhost"}, app, pluv::app::dispatch_command);
  auto log = AnswerLog::make();
  constexpr int kCalls = 24;
  for (int i = 0; i < kCalls; ++i) bridge.handle_message(call("write_serial", {{"data", {i}}}), kPage, log->sink(log));
  ASSERT_TRUE(log->wait_for(kCalls));
  // The short wait after all 24 answers gives any duplicate answer time to show up in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log->answers().size(), static_cast<std::size_t>(kCalls));
}

TEST(WorkerPool, ATaskThatThrowsAnswersOnDropAndTheWorkerGoesOn) {
  auto pool = pluv::app::WorkerPool::start(1, "test-task");
  AppHandle app(std::make_shared<RecordingEmitter>(), pool);
  auto log = AnswerLog::make();
  auto inv = std::make_shared<Invocation>("write_serial", json::object(), app, log->sink(log));
  // mutable lets the lambda move the captured pointer out. The task then throws, and unwinding
  // destroys the invocation, which rejects the call. With a single worker, the second task runs
  // only afterwards, so its answer shows the worker went on.
  pool->spawn([inv = std::move(inv)]() mutable {
    auto mine = std::move(inv);
    throw std::runtime_error("task blew up");
  });
  auto second = std::make_shared<Invocation>("write_serial", json::object(), app, log->sink(log));
  pool->spawn([second] { second->resolve(1); });
  ASSERT_TRUE(log->wait_for(2));
  EXPECT_EQ(log->answers(), (std::vector<json>{rejected("Command write_serial ended without an answer"), resolved(1)}));
}

TEST(BridgeToken, RandomHexOfSixteenBytes) {
  // Two tokens made in a row differ, and each is 32 lowercase hex digits, which is 16 bytes.
  auto a = pluv::app::make_bridge_token();
  auto b = pluv::app::make_bridge_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
