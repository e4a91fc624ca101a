#include "app/bridge/invoke_message.hpp"

#include <utility>

namespace pluv::app {

using nlohmann::json;

namespace {

constexpr const char* kNotAnObject = "malformed invoke message: not a JSON object";

// Events of nlohmann's SAX parser, which keeps its own place on the heap
// and hands each value over once. This handler keeps only a depth count and
// the top-level token, so its work per event is constant. (The parser's
// value callback is not used for the count: it walks an object's siblings
// each time one closes, which makes a wide message cost the square of its
// size.)
class Outliner {
 public:
  bool null() { return scalar(); }
  bool boolean(bool /*value*/) { return scalar(); }
  bool number_integer(json::number_integer_t /*value*/) { return scalar(); }
  bool number_unsigned(json::number_unsigned_t /*value*/) { return scalar(); }
  bool number_float(json::number_float_t /*value*/, const json::string_t& /*text*/) { return scalar(); }
  bool binary(json::binary_t& /*value*/) { return scalar(); }
  bool string(json::string_t& value) {
    if (at_token_) outline_.token = std::move(value);
    at_token_ = false;
    return true;
  }

  bool start_object(std::size_t /*size*/) {
    if (depth_ == 0) top_is_object_ = true;
    return open();
  }
  bool start_array(std::size_t /*size*/) { return open(); }
  bool key(json::string_t& name) {
    at_token_ = depth_ == 1 && name == "token";
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/, const json::exception& /*error*/) {
    return false;
  }

  bool too_deep() const { return too_deep_; }
  bool top_is_object() const { return top_is_object_; }
  MessageOutline take() && { return std::move(outline_); }

 private:
  // A token member that holds anything but a text is no token.
  bool scalar() {
    if (at_token_) outline_.token.reset();
    at_token_ = false;
    return true;
  }
  bool open() {
    (void)scalar();
    if (++depth_ > kMaxMessageDepth) {
      too_deep_ = true;
      return false;  // nothing after this is looked at
    }
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool at_token_ = false;
  bool too_deep_ = false;
  bool top_is_object_ = false;
  MessageOutline outline_;
};

}  // namespace

Result<MessageOutline, std::string> outline_invoke_message(std::string_view text) {
  if (text.size() > kMaxMessageBytes)
    return Err{"malformed invoke message: longer than " + std::to_string(kMaxMessageBytes) + " bytes"};
  Outliner outliner;
  bool whole = json::sax_parse(text, &outliner, json::input_format_t::json, /*strict=*/true);
  if (outliner.too_deep())
    return Err{"malformed invoke message: nested deeper than " + std::to_string(kMaxMessageDepth) +
               " arrays and objects"};
  if (!whole || !outliner.top_is_object()) return Err{std::string(kNotAnObject)};
  return std::move(outliner).take();
}

Result<json, std::string> parse_outlined_message(std::string_view text) {
  json msg = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (msg.is_discarded() || !msg.is_object()) return Err{std::string(kNotAnObject)};
  return msg;
}

}  // namespace pluv::app
