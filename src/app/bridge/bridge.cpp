/*
 * Each page message passes two gates before any work is done. A quick outline of the text yields
 * the token, which is checked against the configured token and the page's origin. Only then is the
 * message fully parsed. Its payload becomes either a byte list from `raw` or the `args` object.
 * Listen and unlisten go to the bridge's own listener registry, other `plugin:` commands are
 * refused, and the rest go to the command handler. `event_script` reads the same registry to
 * address events, and `make_bridge_token` makes the secret the gate compares against.
 */
#include "app/bridge/bridge.hpp"

#include <sys/random.h>

#include <cerrno>
#include <limits>
#include <variant>

#include "app/bridge/invoke_message.hpp"
#include "app/web/origin.hpp"
#include "base/hex.hpp"
#include "base/panic.hpp"
#include "base/result.hpp"
#include "base/text.hpp"

namespace pluv::app {

using nlohmann::json;

namespace {

// Any name with the `plugin:` prefix and a `|` counts, so listen and unlisten match too and must
// be routed before this check is applied.
bool is_framework_command(std::string_view name) {
  return name.starts_with("plugin:") && name.find('|') != std::string_view::npos;
}

// A JSON number that is a whole number from 0 to 2^32-1.
bool as_u32(const json& v, std::uint32_t& out) {
  // Unsigned, signed and float JSON numbers are checked in turn. For example, 3.0 gives 3, 3.5
  // fails because truncating it to 3 changes it, and -1 fails the signed range test.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max()) return false;
    out = static_cast<std::uint32_t>(n);
    return true;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n < 0 || n > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) return false;
    out = static_cast<std::uint32_t>(n);
    return true;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The negated form also rejects NaN, whose comparisons are all false.
    if (!(d >= 0 && d <= std::numeric_limits<std::uint32_t>::max()) ||
        d != static_cast<double>(static_cast<std::uint64_t>(d)))
      return false;
    out = static_cast<std::uint32_t>(d);
    return true;
  }
  return false;
}

const json* field(const json& args, const char* name) {
  auto it = args.find(name);
  return it == args.end() ? nullptr : &*it;
}

std::string invalid_arg(std::string_view command, std::string_view key, std::string_view expected) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: expected " +
         std::string(expected);
}

struct ListenerArgs {
  std::string event;
  std::uint32_t id;  // the page's callback id (listen) or a listener id (unlisten)
};

// The arguments of listen and unlisten: an event name, and an id under `id_key`.
Result<ListenerArgs, std::string> listener_args(const InvokePayload& payload, std::string_view command,
                                                const char* id_key, std::string_view id_expected) {
  // A `raw` byte payload has no fields, so it is refused as lacking an argument object.
  const auto* args = std::get_if<json>(&payload);
  if (!args) return Err{invalid_arg(command, "event", "an argument object")};
  const json* event = field(*args, "event");
  if (!event || !event->is_string() || !is_valid_event_name(event->get_ref<const std::string&>()))
    return Err{invalid_arg(command, "event", "an event name of letters, digits, `-`, `/`, `:` and `_`")};
  const json* id = field(*args, id_key);
  std::uint32_t value = 0;
  if (!id || !as_u32(*id, value)) return Err{invalid_arg(command, id_key, id_expected)};
  return ListenerArgs{event->get<std::string>(), value};
}

}  // namespace

Bridge::Bridge(BridgeConfig config, AppHandle app, CommandHandler handler)
    : config_(std::move(config)), app_(std::move(app)), handler_(std::move(handler)) {}

void Bridge::handle_message(std::string_view message, std::string_view page_url, std::unique_ptr<ReplySink> sink) {
  // Without a sink no answer can be sent, so the message is dropped unanswered.
  if (!sink) return;
  auto refuse = [&](std::string_view text) { sink->send(reply_error_text(text)); };

  auto outline = outline_invoke_message(message);
  if (!outline) return refuse(outline.error());

  // Only the start-up script of the app's own top frame knows the token, and
  // the web view must still show the app's origin. Both are checked before
  // any value is built, so what a stranger posts costs one pass over its
  // text.
  const auto& token = outline.value().token;
  // A missing token, a wrong token, or a page that has left the app's origin all get the same
  // refusal.
  if (!token || *token != config_.token || !is_app_url(page_url, config_.origin))
    return refuse("invoke refused: the call did not come from the application's page");

  auto read = parse_outlined_message(message);
  if (!read) return refuse(read.error());
  json msg = std::move(read).value();

  const json* cmd = field(msg, "cmd");
  if (!cmd || !cmd->is_string()) return refuse("malformed invoke message: `cmd` must be a text");
  std::string name = cmd->get<std::string>();

  // A message with no `args`, or with `args` null, reaches handlers as an empty object.
  InvokePayload payload = json::object();
  if (const json* raw = field(msg, "raw")) {
    RawBody body;
    bool ok = raw->is_array();
    if (ok) {
      body.reserve(raw->size());
      for (const auto& b : *raw) {
        std::uint32_t v = 0;
        // Each entry must be a whole number no greater than 255. For example, 255.0 is taken, but
        // 256 and 1.5 are refused.
        if (!as_u32(b, v) || v > 255) {
          ok = false;
          break;
        }
        body.push_back(static_cast<std::uint8_t>(v));
      }
    }
    if (!ok) return refuse("malformed invoke message: `raw` must be a list of bytes");
    payload = std::move(body);
  } else if (auto args = msg.find("args"); args != msg.end() && !args->is_null()) {
    if (!args->is_object()) return refuse("malformed invoke message: `args` must be an object");
    payload = std::move(*args);
  }

  // From here on, the payload and the sink belong to `call`, and every answer goes through it.
  Invocation call(name, std::move(payload), app_, std::move(sink));
  if (name == kListenCommand) return listen(call);
  if (name == kUnlistenCommand) return unlisten(call);
  if (is_framework_command(name)) return call.reject("Command " + name + " not allowed by ACL");

  bool taken = false;
  try {
    // An empty handler, or one that returns false, leaves the call untaken, and the call is then
    // answered "not found".
    taken = handler_ && handler_(call);
  } catch (const std::exception& e) {
    // A handler that took the call and then failed has left `call` empty;
    // the task it dropped answered on its way out.
    return call.reject(std::string("Command ") + name + " failed: " + e.what());
  }
  if (!taken) call.reject("Command " + name + " not found");
}

void Bridge::listen(Invocation& call) {
  auto args = listener_args(call.payload(), "listen", "handler", "a callback id from transformCallback");
  if (!args) return call.reject(args.error());
  // The page receives whatever value the registry returns from `listen` for this event and
  // callback id.
  call.resolve(listeners_.listen(args.value().event, args.value().id));
}

void Bridge::unlisten(Invocation& call) {
  auto args = listener_args(call.payload(), "unlisten", "eventId", "a listener id from plugin:event|listen");
  if (!args) return call.reject(args.error());
  listeners_.unlisten(args.value().event, args.value().id);
  call.resolve(nullptr);
}

std::string Bridge::event_script(const std::string& event, const json& payload) const {
  auto targets = listeners_.listeners_of(event);
  // An empty text tells the caller that there is nothing to run in the page.
  if (targets.empty()) return {};
  json batch = json::array();
  for (const auto& l : targets)
    batch.push_back(json::array({l.handler, json{{"event", event}, {"id", l.event_id}, {"payload", payload}}}));
  return "window." + std::string(kDeliverFunction) + "(" + text::json_text(batch) + ");";
}

std::string make_bridge_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // `getrandom` may return fewer bytes than asked, so the loop fills the rest. An interrupted call
  // is retried, and any other failure panics.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      panic("the system's random generator failed");
    }
    got += static_cast<std::size_t>(n);
  }
  std::string token;
  // Each of the 16 bytes becomes two hex digits, giving 32 characters.
  for (unsigned char b : bytes) token += text::hex_text(b, 2);
  return token;
}

}  // namespace pluv::app
