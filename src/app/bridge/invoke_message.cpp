#include "app/bridge/invoke_message.hpp"

#include <utility>

#include "base/hex.hpp"
#include "base/text.hpp"

namespace pluv::app {

using nlohmann::json;

namespace {

constexpr const char* kNotAnObject = "malformed invoke message: not a JSON object";

// One pass over a message's text that checks its JSON syntax as a strict
// reader would, keeps nothing but the top-level token, and stops at the
// first fault. Every byte is passed once, and each is counted in `steps`
// as it is: a reader that went back over what it had read would show in
// the count, not only in the time it takes.
//
// A number token is refused as soon as it grows longer than any number a
// call holds: a general reader turns a long one into a value at a cost far
// above its length (megabytes of digits take it a second).
class OutlineScanner {
 public:
  explicit OutlineScanner(std::string_view text) : text_(text) {}

  Result<MessageOutline, std::string> run() {
    skip_space();
    const bool top_is_object = peek() == '{';
    bool whole = value(0);
    if (whole) {
      skip_space();
      whole = pos_ == text_.size();
    }
    switch (fault_) {
      case Fault::kTooDeep:
        return Err{"malformed invoke message: nested deeper than " + std::to_string(kMaxMessageDepth) +
                   " arrays and objects"};
      case Fault::kLongNumber:
        return Err{"malformed invoke message: a number longer than " + std::to_string(kMaxNumberChars) + " characters"};
      case Fault::kLoneSurrogate:
        return Err{"malformed invoke message: a text holds the lone surrogate " + lone_surrogate_};
      case Fault::kSyntax:
      case Fault::kNone:
        break;
    }
    if (!whole || !top_is_object) return Err{std::string(kNotAnObject)};
    return MessageOutline{std::move(token_)};
  }

  std::size_t steps() const { return steps_; }

 private:
  enum class Fault { kNone, kSyntax, kTooDeep, kLongNumber, kLoneSurrogate };

  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  void advance(std::size_t n = 1) {
    pos_ += n;
    steps_ += n;
  }
  bool fail(Fault fault) {
    fault_ = fault;
    return false;
  }
  bool expect(char c) {
    if (peek() != c) return fail(Fault::kSyntax);
    advance();
    return true;
  }

  void skip_space() {
    for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek()) advance();
  }

  // A value inside `depth` arrays and objects.
  bool value(int depth) {
    skip_space();
    switch (peek()) {
      case '{':
        return container(depth + 1, '}', true);
      case '[':
        return container(depth + 1, ']', false);
      case '"':
        return string(nullptr);
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number();
    }
  }

  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return fail(Fault::kSyntax);
    advance(word.size());
    return true;
  }

  // An object (`members`) or an array at `depth`, the message's own object
  // being depth 1.
  bool container(int depth, char close, bool members) {
    if (depth > kMaxMessageDepth) return fail(Fault::kTooDeep);
    advance();
    skip_space();
    if (peek() == close) {
      advance();
      return true;
    }
    for (;;) {
      if (members && !member(depth)) return false;
      if (!members && !value(depth)) return false;
      skip_space();
      if (peek() == close) {
        advance();
        return true;
      }
      if (!expect(',')) return false;
    }
  }

  bool member(int depth) {
    skip_space();
    if (peek() != '"') return fail(Fault::kSyntax);
    // Only as much of a key is kept as tells "token" from the others.
    std::string key;
    if (!string(depth == 1 ? &key : nullptr, 6)) return false;
    skip_space();
    if (!expect(':')) return false;
    if (depth != 1 || key != "token") return value(depth);
    // Of repeated members the last one counts, as in the parsed value; one
    // that holds anything but a text is no token.
    skip_space();
    if (peek() != '"') {
      token_.reset();
      return value(depth);
    }
    std::string token;
    if (!string(&token)) return false;
    token_ = std::move(token);
    return true;
  }

  // A text, decoded into `out` when one is given, up to about `keep` bytes.
  bool string(std::string* out, std::size_t keep = std::string::npos) {
    advance();
    for (;;) {
      if (out && out->size() > keep) out = nullptr;
      // Plain characters, the bulk of any text, a run at a time.
      std::size_t end = pos_;
      while (end < text_.size()) {
        const auto b = static_cast<unsigned char>(text_[end]);
        if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
        ++end;
      }
      if (out) out->append(text_.substr(pos_, end - pos_));
      advance(end - pos_);
      const int c = peek();
      if (c == '"') {
        advance();
        return true;
      }
      if (c < 0x20) return fail(Fault::kSyntax);  // the end, or a control character
      if (c == '\\') {
        if (!escape(out)) return false;
      } else {
        const std::size_t n = text::utf8_sequence_length(text_, pos_);
        if (n == 0) return fail(Fault::kSyntax);
        if (out) out->append(text_.substr(pos_, n));
        advance(n);
      }
    }
  }

  bool escape(std::string* out) {
    advance();
    const int c = peek();
    char plain = 0;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        plain = static_cast<char>(c);
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        return unicode_escape(out);
      default:
        return fail(Fault::kSyntax);
    }
    if (out) out->push_back(plain);
    advance();
    return true;
  }

  // The four hex digits after "\u" at `at`, or -1.
  long code_unit_at(std::size_t at) const {
    if (at + 4 > text_.size()) return -1;
    long unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      const int digit = text::hex_digit_value(text_[i]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  }

  // At the "u" of "\uXXXX": one code point, two escapes for one beyond
  // U+FFFF. JSON.stringify writes a lone surrogate as such an escape; no
  // strict reader takes it, and the page is told which.
  bool unicode_escape(std::string* out) {
    const std::size_t at = pos_ + 1;
    const long unit = code_unit_at(at);
    if (unit < 0) return fail(Fault::kSyntax);
    long code = unit;
    std::size_t length = 5;
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      const bool paired = unit <= 0xDBFF && text_.substr(at + 4, 2) == "\\u";
      const long low = paired ? code_unit_at(at + 6) : -1;
      if (low < 0xDC00 || low > 0xDFFF) {
        lone_surrogate_ = "\\" + std::string(text_.substr(pos_, 5));
        return fail(Fault::kLoneSurrogate);
      }
      code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      length = 11;
    }
    if (out) append_utf8(*out, code);
    advance(length);
    return true;
  }

  static void append_utf8(std::string& out, long code) {
    auto byte = [&](long b) { out.push_back(static_cast<char>(b)); };
    if (code < 0x80) {
      byte(code);
    } else if (code < 0x800) {
      byte(0xC0 | (code >> 6));
      byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      byte(0xE0 | (code >> 12));
      byte(0x80 | ((code >> 6) & 0x3F));
      byte(0x80 | (code & 0x3F));
    } else {
      byte(0xF0 | (code >> 18));
      byte(0x80 | ((code >> 12) & 0x3F));
      byte(0x80 | ((code >> 6) & 0x3F));
      byte(0x80 | (code & 0x3F));
    }
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, its length bounded first.
  bool number() {
    const std::size_t start = pos_;
    for (int c = peek(); (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
         c = peek()) {
      if (pos_ - start == kMaxNumberChars) return fail(Fault::kLongNumber);
      advance();
    }
    std::string_view n = text_.substr(start, pos_ - start);
    std::size_t i = 0;
    auto digits = [&] {
      const std::size_t from = i;
      while (i < n.size() && n[i] >= '0' && n[i] <= '9') ++i;
      return i > from;
    };
    if (i < n.size() && n[i] == '-') ++i;
    if (i < n.size() && n[i] == '0') {
      ++i;
    } else if (!digits()) {
      return fail(Fault::kSyntax);
    }
    if (i < n.size() && n[i] == '.') {
      ++i;
      if (!digits()) return fail(Fault::kSyntax);
    }
    if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
      ++i;
      if (i < n.size() && (n[i] == '+' || n[i] == '-')) ++i;
      if (!digits()) return fail(Fault::kSyntax);
    }
    return i == n.size() || fail(Fault::kSyntax);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t steps_ = 0;
  Fault fault_ = Fault::kNone;
  std::string lone_surrogate_;
  std::optional<std::string> token_;
};

}  // namespace

Result<MessageOutline, std::string> outline_invoke_message(std::string_view text, std::size_t* steps) {
  if (text.size() > kMaxMessageBytes) return Err{too_long_refusal()};
  OutlineScanner scanner(text);
  auto outline = scanner.run();
  if (steps) *steps = scanner.steps();
  return outline;
}

Result<json, std::string> parse_outlined_message(std::string_view text) {
  // The outline pass checks every rule of the syntax; a value too large for
  // a double (1e999) is the one thing only the reader finds.
  json msg;
  try {
    msg = json::parse(text);
  } catch (const json::out_of_range&) {
    return Err{std::string("malformed invoke message: a number beyond the range of a double")};
  } catch (const json::exception&) {
    return Err{std::string(kNotAnObject)};
  }
  if (!msg.is_object()) return Err{std::string(kNotAnObject)};
  return msg;
}

}  // namespace pluv::app
