/*
 * Reads JSON text on demand: the caller asks for the value it wants, and the reader moves index_
 * through text_ and returns the value or a cause carrying a line and column. Containers are walked
 * by a begin call, then next_element or next_key (with colon) before each value, then the matching
 * end call. first_ holds one flag per open container and remaining_depth_ limits the nesting. A
 * value of the wrong type is still parsed, so that the message can name it and a syntax error
 * inside it is reported first.
 */
#include "json/reader.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

#include "base/debug_text.h"
#include "base/utf8.h"

namespace quorlith::json {
namespace {

bool is_ws(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// For a decimal text whose conversion was out of range: does it lie below the
// smallest subnormal (true) or beyond the largest double (false)?
bool is_underflow(std::string_view number) {
  std::size_t i = number[0] == '-' ? 1 : 0;
  std::int64_t integral_digits = 0;
  for (std::size_t k = i; k < number.size() && is_digit(number[k]); ++k) ++integral_digits;
  // The decimal exponent of the first non-zero digit.
  std::int64_t lead = 0;
  std::int64_t k = 0;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') continue;
    if (number[i] != '0') {
      lead = integral_digits - 1 - k;
      break;
    }
    // Counts the zeros passed so far, on both sides of the point.
    ++k;
  }
  while (i < number.size() && number[i] != 'e' && number[i] != 'E') ++i;
  std::int64_t exponent = 0;
  if (i < number.size()) {
    ++i;
    bool negative = false;
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    for (; i < number.size(); ++i) {
      // Digits stop being added once the exponent reaches a billion, so a very long exponent
      // cannot overflow the integer and its sign still decides the answer.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return lead + exponent < 0;
}

}  // namespace

std::string Fault::text() const {
  return message + " at line " + std::to_string(position.line) + " column " +
         std::to_string(position.column);
}

namespace {

// Carries a Fault through the generic cause chain. The type is local to these functions, so
// as_fault and place recognise it by dynamic_cast.
class FaultCause final : public ErrorSource {
 public:
  FaultCause(Fault fault, bool unplaced) : fault_(std::move(fault)), unplaced_(unplaced) {}
  const Fault& fault() const { return fault_; }
  // Its position may still move to where the enclosing value's reading ends.
  bool unplaced() const { return unplaced_; }
  std::string message() const override { return fault_.text(); }
  std::string debug() const override { return debug_quote(fault_.text()); }

 private:
  Fault fault_;
  bool unplaced_;
};

}  // namespace

Cause Fault::cause() const {
  // Marked as placed: a later call to place leaves this position alone.
  return std::make_shared<const FaultCause>(*this, false);
}

// Gives null for an empty cause or one of another type. The pointer refers into the cause and is
// valid only while that cause is alive.
const Fault* as_fault(const Cause& cause) {
  const auto* held = dynamic_cast<const FaultCause*>(cause.get());
  return held != nullptr ? &held->fault() : nullptr;
}

// Counts newlines from the last position asked for, kept in mark_, so repeated forward queries
// don't rescan the text. An earlier index resets the mark and counts from the start. The column is
// a count of bytes, not characters. Although const, this writes mark_, so threads must not share a
// reader without locking.
Position Reader::position_of(std::size_t index) const {
  // fail_peek asks for one past index_, which at the end of the text would lie outside it.
  if (index > text_.size()) index = text_.size();
  if (index < mark_.index) mark_ = LineMark{};
  const char* const data = text_.data();
  std::size_t from = mark_.index;
  while (from < index) {
    const void* found = std::memchr(data + from, '\n', index - from);
    if (found == nullptr) break;
    ++mark_.line;
    from = static_cast<std::size_t>(static_cast<const char*>(found) - data) + 1;
    mark_.line_start = from;
  }
  mark_.index = index;
  return Position{mark_.line, index - mark_.line_start};
}

// Reports the last byte consumed: with index_ 5 on the first line the column is 5. Callers that
// want to blame a byte therefore step over it first.
Cause Reader::fail(std::string message) const {
  return Fault{std::move(message), position_of(index_)}.cause();
}

// Reports the byte about to be read, without consuming it: if it sits at index 4 of the first
// line, the column is 5.
Cause Reader::fail_peek(std::string message) const {
  return Fault{std::move(message), position_of(index_ + 1)}.cause();
}

// The position recorded here is provisional; place replaces it once the reader has moved on.
Cause Reader::fail_unplaced(std::string message) const {
  return std::make_shared<const FaultCause>(Fault{std::move(message), position_of(index_)}, true);
}

// Rebuilds an unplaced fault with the same message at the current position. The result counts as
// placed, so an outer container that calls place again does not move it. Other causes pass through
// unchanged.
Cause Reader::place(Cause fault) const {
  const auto* held = dynamic_cast<const FaultCause*>(fault.get());
  if (held == nullptr || !held->unplaced()) return fault;
  return Fault{held->fault().message, position_of(index_)}.cause();
}

void Reader::skip_ws() {
  while (!at_end() && is_ws(cur())) ++index_;
}

char Reader::peek() {
  skip_ws();
  // A NUL byte in the text also gives '\0', so callers that must tell it from the end check at_end
  // as well.
  return at_end() ? '\0' : cur();
}

CauseOr<void> Reader::end() {
  skip_ws();
  if (!at_end()) return fail_peek("trailing characters");
  return {};
}

CauseOr<void> Reader::enter() {
  // The counter never rests at 0: when it is 1, the next container fails and the level is given
  // back. Callers enter before consuming the bracket, so fail_peek points at it.
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return fail_peek("recursion limit exceeded");
  }
  return {};
}

// The caller has already consumed the first letter. A wrong letter is consumed before failing, so
// the column names it.
CauseOr<void> Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (at_end()) return fail("EOF while parsing a value");
    const char c = cur();
    ++index_;
    if (c != expected) return fail("expected ident");
  }
  return {};
}

CauseOr<bool> Reader::read_null() {
  // False means that no null starts here and the value is still unread, so the caller can go on to
  // read it. Once an 'n' is seen, anything but "null" is an error.
  if (peek() != 'n') return false;
  ++index_;
  QL_TRY(parse_ident("ull"));
  return true;
}

CauseOr<bool> Reader::read_bool(std::string_view expected) {
  switch (peek()) {
    case 't':
      ++index_;
      QL_TRY(parse_ident("rue"));
      return true;
    case 'f':
      ++index_;
      QL_TRY(parse_ident("alse"));
      return false;
    default:
      return fail_invalid_type(expected);
  }
}

CauseOr<std::string> Reader::read_string(std::string_view expected) {
  if (peek() != '"') return fail_invalid_type(expected);
  ++index_;
  std::string scratch;
  QL_TRY_ASSIGN(const std::string_view text, parse_string_body(scratch));
  // A string with an escape was built in the scratch.
  if (!scratch.empty()) return scratch;
  return std::string(text);
}

// Starts just after the opening quote and consumes the closing one. The result is a view of the
// input when there is no escape, else of scratch, so scratch must outlive it and stay unchanged
// while it is used.
CauseOr<std::string_view> Reader::parse_string_body(std::string& scratch) {
  bool bad_utf8 = false;
  // The plain bytes from the reader on; past them the reader stands in front of a quote,
  // a backslash, a control character or the end.
  auto plain_run = [&] {
    std::size_t run = index_;
    while (run < text_.size()) {
      const auto b = static_cast<unsigned char>(text_[run]);
      if (b == '"' || b == '\\' || b < 0x20) break;
      if (b >= 0x80) {
        char32_t ignored;
        const std::size_t len = utf8_decode(text_, run, &ignored);
        if (len == 0) {
          // Malformed UTF-8 is only noted here and reported after the closing quote, so an
          // unfinished string or a bad escape further on takes precedence. Stepping one byte keeps
          // the loop moving.
          bad_utf8 = true;
          ++run;
        } else {
          run += len;
        }
        continue;
      }
      ++run;
    }
    const std::string_view plain = text_.substr(index_, run - index_);
    index_ = run;
    return plain;
  };
  // Without an escape the string is the text itself.
  const std::string_view plain = plain_run();
  if (!at_end() && cur() == '"') {
    ++index_;
    if (bad_utf8) return fail("invalid unicode code point");
    return plain;
  }
  scratch.assign(plain);
  for (bool first = true;; first = false) {
    // The first run was already taken before the loop. For a\nb in the text, scratch starts as
    // "a", gains the newline, and the second pass appends "b".
    if (!first) scratch.append(plain_run());
    if (at_end()) return fail("EOF while parsing a string");
    const char c = cur();
    ++index_;
    if (c == '"') break;
    // plain_run stops only at a quote, a backslash, a control character or the end, so what is
    // left here is a control character.
    if (c != '\\') return fail("control character (\\u0000-\\u001F) found while parsing a string");
    if (at_end()) return fail("EOF while parsing a string");
    const char e = cur();
    ++index_;
    switch (e) {
      case '"':
        scratch += '"';
        break;
      case '\\':
        scratch += '\\';
        break;
      case '/':
        scratch += '/';
        break;
      case 'b':
        scratch += '\b';
        break;
      case 'f':
        scratch += '\f';
        break;
      case 'n':
        scratch += '\n';
        break;
      case 'r':
        scratch += '\r';
        break;
      case 't':
        scratch += '\t';
        break;
      case 'u': {
        auto hex4 = [&]() -> CauseOr<char32_t> {
          char32_t v = 0;
          for (int k = 0; k < 4; ++k) {
            if (at_end()) return fail("EOF while parsing a string");
            const int h = hex_value(cur());
            // Stepping first makes the reported column that of the bad digit.
            ++index_;
            if (h < 0) return fail("invalid escape");
            v = (v << 4) | static_cast<char32_t>(h);
          }
          return v;
        };
        QL_TRY_ASSIGN(char32_t cp, hex4());
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (at_end()) return fail("EOF while parsing a string");
          if (cur() != '\\') {
            ++index_;
            return fail("unexpected end of hex escape");
          }
          ++index_;
          if (at_end()) return fail("EOF while parsing a string");
          if (cur() != 'u') {
            ++index_;
            return fail("unexpected end of hex escape");
          }
          ++index_;
          QL_TRY_ASSIGN(const char32_t low, hex4());
          if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
          // Each half supplies ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
          // 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8_append(scratch, cp);
        break;
      }
      default:
        return fail("invalid escape");
    }
  }
  if (bad_utf8) return fail("invalid unicode code point");
  return std::string_view(scratch);
}

CauseOr<Number> Reader::read_number(std::string_view expected) {
  const char c = peek();
  if (c != '-' && !is_digit(c)) return fail_invalid_type(expected);
  return parse_number_body();
}

// Checks the JSON grammar by hand first, because from_chars also accepts forms JSON forbids, such
// as "01" and "1.". Scanning stops at the first byte that cannot continue the number; whatever
// follows is left to the next call.
CauseOr<Number> Reader::parse_number_body() {
  const std::size_t start = index_;
  const bool negative = cur() == '-';
  if (negative) ++index_;
  if (at_end()) return fail("invalid number");
  if (cur() == '0') {
    ++index_;
    if (!at_end() && is_digit(cur())) return fail_peek("invalid number");
  } else if (is_digit(cur())) {
    while (!at_end() && is_digit(cur())) ++index_;
  } else {
    ++index_;
    return fail("invalid number");
  }
  bool is_float = false;
  if (!at_end() && cur() == '.') {
    is_float = true;
    ++index_;
    if (at_end()) return fail_peek("EOF while parsing a value");
    if (!is_digit(cur())) return fail_peek("invalid number");
    while (!at_end() && is_digit(cur())) ++index_;
  }
  if (!at_end() && (cur() == 'e' || cur() == 'E')) {
    is_float = true;
    ++index_;
    if (!at_end() && (cur() == '+' || cur() == '-')) ++index_;
    if (at_end()) return fail("invalid number");
    if (!is_digit(cur())) {
      ++index_;
      return fail("invalid number");
    }
    while (!at_end() && is_digit(cur())) ++index_;
  }
  const std::string_view number = text_.substr(start, index_ - start);
  const char* first = number.data();
  const char* last = number.data() + number.size();
  // An integer too large for 64 bits drops through to the double conversion: 18446744073709551615
  // stays Unsigned, while 18446744073709551616 becomes a Float.
  if (!is_float) {
    if (!negative) {
      std::uint64_t u = 0;
      const auto res = std::from_chars(first, last, u);
      if (res.ec == std::errc{} && res.ptr == last) return Number::from_unsigned(u);
    } else {
      std::int64_t i = 0;
      const auto res = std::from_chars(first, last, i);
      if (res.ec == std::errc{} && res.ptr == last) {
        // "-0" has no signed integer form; it reads as the float -0.0.
        return i == 0 ? Number::from_float(-0.0) : Number::from_signed(i);
      }
    }
  }
  double d = 0;
  const auto res = std::from_chars(first, last, d);
  // from_chars reports both extremes with the same code and leaves d untouched. Thus "1e400" is an
  // error, while "1e-400" becomes 0.0 and "-1e-400" becomes -0.0.
  if (res.ec == std::errc::result_out_of_range) {
    if (!is_underflow(number)) return fail("number out of range");
    d = negative ? -0.0 : 0.0;
  } else if (res.ec != std::errc{} || res.ptr != last) {
    return fail("invalid number");
  }
  return Number::from_float(d);
}

// Names the next value for a type mismatch message. Scalars are consumed whole, so a malformed one
// returns its own syntax error; an array or object is named from its bracket, which stays unread.
CauseOr<std::string> Reader::describe_next() {
  const char c = peek();
  switch (c) {
    case '\0':
      if (at_end()) return fail_peek("EOF while parsing a value");
      return fail_peek("expected value");
    case 'n':
      ++index_;
      QL_TRY(parse_ident("ull"));
      return std::string("null");
    case 't':
      ++index_;
      QL_TRY(parse_ident("rue"));
      return std::string("boolean `true`");
    case 'f':
      ++index_;
      QL_TRY(parse_ident("alse"));
      return std::string("boolean `false`");
    case '"': {
      ++index_;
      std::string scratch;
      QL_TRY_ASSIGN(const std::string_view s, parse_string_body(scratch));
      return "string " + debug_quote(s);
    }
    case '[':
      return std::string("sequence");
    case '{':
      return std::string("map");
    default:
      break;
  }
  if (c == '-' || is_digit(c)) {
    QL_TRY_ASSIGN(const Number n, parse_number_body());
    return n.unexpected();
  }
  return fail_peek("expected value");
}

Cause Reader::fail_invalid_type(std::string_view expected) {
  CauseOr<std::string> found = describe_next();
  // A syntax error in the value replaces the type mismatch.
  if (!found) return std::move(found).error();
  std::string message = "invalid type: ";
  message += *found;
  message += ", expected ";
  message += expected;
  return fail(std::move(message));
}

CauseOr<void> Reader::begin_array(std::string_view expected) {
  if (peek() != '[') return fail_invalid_type(expected);
  QL_TRY(enter());
  ++index_;
  // One flag per open container, pushed only after enter has succeeded and popped by the end call,
  // so the top always belongs to the innermost one.
  first_.push_back(true);
  return {};
}

// True means an element should follow and the caller must read it before asking again. False
// leaves the ']' in place for end_array.
CauseOr<bool> Reader::next_element() {
  skip_ws();
  if (at_end()) return fail_peek("EOF while parsing a list");
  char c = cur();
  if (c == ']') return false;
  if (first_.back()) {
    // No comma is needed before the first element. In "[,1]" the comma is not consumed here, so
    // reading the element fails on it.
    first_.back() = false;
  } else if (c == ',') {
    ++index_;
    skip_ws();
    if (at_end()) return fail_peek("EOF while parsing a value");
    c = cur();
    if (c == ']') return fail_peek("trailing comma");
  } else {
    return fail_peek("expected `,` or `]`");
  }
  return true;
}

CauseOr<void> Reader::end_array() {
  skip_ws();
  if (at_end()) return fail_peek("EOF while parsing a list");
  const char c = cur();
  if (c == ']') {
    ++index_;
    first_.pop_back();
    leave();
    return {};
  }
  // Reached when the caller stops before the array does. A comma directly followed by ']' is
  // called a trailing comma; further elements are trailing characters.
  if (c == ',') {
    ++index_;
    skip_ws();
    if (!at_end() && cur() == ']') return fail_peek("trailing comma");
  }
  return fail_peek("trailing characters");
}

// Called with a fault met while reading an array. Steps over a directly following ']' or comma, so
// that an unplaced fault is reported after it. The nesting level and first_ are not touched.
Cause Reader::settle_array(Cause fault) {
  skip_ws();
  if (!at_end()) {
    if (cur() == ']') {
      ++index_;
    } else if (cur() == ',') {
      ++index_;
      skip_ws();
    }
  }
  return place(std::move(fault));
}

CauseOr<void> Reader::begin_object(std::string_view expected) {
  if (peek() != '{') return fail_invalid_type(expected);
  QL_TRY(enter());
  ++index_;
  first_.push_back(true);
  return {};
}

// An empty optional means '}' comes next and is left for end_object. After a key, the caller must
// call colon and then read the value. A key with an escape is a view of key_scratch_, which the
// next call overwrites, including a call made for an object nested in the value; copy the key if
// it is needed after that.
CauseOr<std::optional<std::string_view>> Reader::next_key() {
  skip_ws();
  if (at_end()) return fail_peek("EOF while parsing an object");
  char c = cur();
  if (c == '}') return std::nullopt;
  if (first_.back()) {
    first_.back() = false;
  } else if (c == ',') {
    ++index_;
    skip_ws();
    if (at_end()) return fail_peek("EOF while parsing a value");
    c = cur();
    if (c == '}') return fail_peek("trailing comma");
  } else {
    return fail_peek("expected `,` or `}`");
  }
  if (c != '"') return fail_peek("key must be a string");
  ++index_;
  key_scratch_.clear();
  QL_TRY_ASSIGN(const std::string_view key, parse_string_body(key_scratch_));
  return key;
}

CauseOr<void> Reader::colon() {
  skip_ws();
  if (at_end()) return fail_peek("EOF while parsing an object");
  if (cur() != ':') return fail_peek("expected `:`");
  ++index_;
  return {};
}

CauseOr<void> Reader::end_object() {
  skip_ws();
  if (at_end()) return fail_peek("EOF while parsing an object");
  const char c = cur();
  if (c == '}') {
    ++index_;
    first_.pop_back();
    leave();
    return {};
  }
  // Unlike end_array, this does not look past the comma to see whether another member follows.
  if (c == ',') return fail_peek("trailing comma");
  return fail_peek("trailing characters");
}

Cause Reader::settle_object(Cause fault) {
  skip_ws();
  // Steps over a closing brace only; a comma stays unread, unlike in settle_array.
  if (!at_end() && cur() == '}') ++index_;
  return place(std::move(fault));
}

// Discards a value but still parses it, so a bad escape, malformed UTF-8 or a number out of range
// inside an ignored value is an error.
CauseOr<void> Reader::skip_value() {
  const char c = peek();
  switch (c) {
    case 'n':
      ++index_;
      return parse_ident("ull");
    case 't':
      ++index_;
      return parse_ident("rue");
    case 'f':
      ++index_;
      return parse_ident("alse");
    case '"': {
      ++index_;
      std::string scratch;
      QL_TRY(parse_string_body(scratch));
      return {};
    }
    case '[':
    case '{':
      return skip_nested();
    default:
      break;
  }
  if (c == '-' || is_digit(c)) {
    QL_TRY(parse_number_body());
    return {};
  }
  // peek gives '\0' both at the end and for a NUL byte; at_end separates the two messages.
  if (at_end()) return fail_peek("EOF while parsing a value");
  return fail_peek("expected value");
}

// Recursion is bounded by the nesting limit.
CauseOr<void> Reader::skip_nested() {
  // Calls skip_value for each element, which comes back here for an inner container. begin_array
  // and begin_object each take a level, so deep input ends in an error instead of exhausting the
  // stack.
  if (cur() == '[') {
    QL_TRY(begin_array());
    for (;;) {
      QL_TRY_ASSIGN(const bool has, next_element());
      if (!has) break;
      QL_TRY(skip_value());
    }
    return end_array();
  }
  QL_TRY(begin_object());
  for (;;) {
    QL_TRY_ASSIGN(const std::optional<std::string_view> key, next_key());
    // The key is only tested for presence, so it does not matter that nested objects reuse its
    // buffer.
    if (!key) break;
    QL_TRY(colon());
    QL_TRY(skip_value());
  }
  return end_object();
}

}  // namespace quorlith::json
