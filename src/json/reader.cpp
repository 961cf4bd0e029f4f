#include "json/reader.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

#include "debug_text.h"
#include "utf8.h"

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
    ++k;
  }
  while (i < number.size() && number[i] != 'e' && number[i] != 'E') ++i;
  std::int64_t exponent = 0;
  if (i < number.size()) {
    ++i;
    bool negative = false;
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    for (; i < number.size(); ++i) {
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

class FaultCause final : public ErrorSource {
 public:
  explicit FaultCause(Fault fault) : fault_(std::move(fault)) {}
  const Fault& fault() const { return fault_; }
  std::string message() const override { return fault_.text(); }
  std::string debug() const override { return debug_quote(fault_.text()); }

 private:
  Fault fault_;
};

}  // namespace

Cause Fault::cause() const {
  return std::make_shared<const FaultCause>(*this);
}

const Fault* as_fault(const Cause& cause) {
  const auto* held = dynamic_cast<const FaultCause*>(cause.get());
  return held != nullptr ? &held->fault() : nullptr;
}

Position Reader::position_of(std::size_t index) const {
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

bool Reader::fail(std::string message) {
  if (!fault_) fault_ = Fault{std::move(message), position_of(index_)};
  return false;
}

bool Reader::fail_peek(std::string message) {
  if (!fault_) fault_ = Fault{std::move(message), position_of(index_ + 1)};
  return false;
}

bool Reader::fail_unplaced(std::string message) {
  if (!fault_) {
    fault_ = Fault{std::move(message), position_of(index_)};
    unplaced_ = true;
  }
  return false;
}

void Reader::place_fault() {
  if (fault_ && unplaced_) {
    fault_->position = position_of(index_);
    unplaced_ = false;
  }
}

void Reader::skip_ws() {
  while (!at_end() && is_ws(cur())) ++index_;
}

char Reader::peek() {
  skip_ws();
  return at_end() ? '\0' : cur();
}

bool Reader::end() {
  skip_ws();
  if (!at_end()) return fail_peek("trailing characters");
  return true;
}

bool Reader::enter() {
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return fail_peek("recursion limit exceeded");
  }
  return true;
}

bool Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (at_end()) return fail("EOF while parsing a value");
    const char c = cur();
    ++index_;
    if (c != expected) return fail("expected ident");
  }
  return true;
}

bool Reader::read_null(bool* is_null) {
  *is_null = false;
  if (peek() != 'n') return true;
  ++index_;
  if (!parse_ident("ull")) return false;
  *is_null = true;
  return true;
}

bool Reader::read_bool(bool* out, std::string_view expected) {
  switch (peek()) {
    case 't':
      ++index_;
      *out = true;
      return parse_ident("rue");
    case 'f':
      ++index_;
      *out = false;
      return parse_ident("alse");
    default:
      return fail_invalid_type(expected);
  }
}

bool Reader::read_string(std::string* out, std::string_view expected) {
  if (peek() != '"') return fail_invalid_type(expected);
  ++index_;
  out->clear();
  return parse_string_body(out);
}

bool Reader::parse_string_body(std::string* out) {
  bool bad_utf8 = false;
  for (;;) {
    // Copy the run of plain bytes at once.
    std::size_t run = index_;
    while (run < text_.size()) {
      const auto b = static_cast<unsigned char>(text_[run]);
      if (b == '"' || b == '\\' || b < 0x20) break;
      if (b >= 0x80) {
        char32_t ignored;
        const std::size_t len = utf8_decode(text_, run, &ignored);
        if (len == 0) {
          bad_utf8 = true;
          ++run;
        } else {
          run += len;
        }
        continue;
      }
      ++run;
    }
    out->append(text_.substr(index_, run - index_));
    index_ = run;
    if (at_end()) return fail("EOF while parsing a string");
    const char c = cur();
    ++index_;
    if (c == '"') break;
    if (c != '\\') return fail("control character (\\u0000-\\u001F) found while parsing a string");
    if (at_end()) return fail("EOF while parsing a string");
    const char e = cur();
    ++index_;
    switch (e) {
      case '"':
        *out += '"';
        break;
      case '\\':
        *out += '\\';
        break;
      case '/':
        *out += '/';
        break;
      case 'b':
        *out += '\b';
        break;
      case 'f':
        *out += '\f';
        break;
      case 'n':
        *out += '\n';
        break;
      case 'r':
        *out += '\r';
        break;
      case 't':
        *out += '\t';
        break;
      case 'u': {
        auto hex4 = [&](char32_t* v) {
          *v = 0;
          for (int k = 0; k < 4; ++k) {
            if (at_end()) return fail("EOF while parsing a string");
            const int h = hex_value(cur());
            ++index_;
            if (h < 0) return fail("invalid escape");
            *v = (*v << 4) | static_cast<char32_t>(h);
          }
          return true;
        };
        char32_t cp;
        if (!hex4(&cp)) return false;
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
          char32_t low;
          if (!hex4(&low)) return false;
          if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8_append(*out, cp);
        break;
      }
      default:
        return fail("invalid escape");
    }
  }
  if (bad_utf8) return fail("invalid unicode code point");
  return true;
}

bool Reader::read_number(Number* out, std::string_view expected) {
  const char c = peek();
  if (c != '-' && !is_digit(c)) return fail_invalid_type(expected);
  return parse_number_body(out);
}

bool Reader::parse_number_body(Number* out) {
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
  if (!is_float) {
    if (!negative) {
      std::uint64_t u = 0;
      const auto res = std::from_chars(first, last, u);
      if (res.ec == std::errc{} && res.ptr == last) {
        *out = Number::from_unsigned(u);
        return true;
      }
    } else {
      std::int64_t i = 0;
      const auto res = std::from_chars(first, last, i);
      if (res.ec == std::errc{} && res.ptr == last) {
        // "-0" has no signed integer form; it reads as the float -0.0.
        *out = i == 0 ? Number::from_float(-0.0) : Number::from_signed(i);
        return true;
      }
    }
  }
  double d = 0;
  const auto res = std::from_chars(first, last, d);
  if (res.ec == std::errc::result_out_of_range) {
    if (!is_underflow(number)) return fail("number out of range");
    d = negative ? -0.0 : 0.0;
  } else if (res.ec != std::errc{} || res.ptr != last) {
    return fail("invalid number");
  }
  *out = Number::from_float(d);
  return true;
}

bool Reader::describe_next(std::string* out) {
  const char c = peek();
  switch (c) {
    case '\0':
      if (at_end()) return fail_peek("EOF while parsing a value");
      return fail_peek("expected value");
    case 'n':
      ++index_;
      if (!parse_ident("ull")) return false;
      *out = "null";
      return true;
    case 't':
      ++index_;
      if (!parse_ident("rue")) return false;
      *out = "boolean `true`";
      return true;
    case 'f':
      ++index_;
      if (!parse_ident("alse")) return false;
      *out = "boolean `false`";
      return true;
    case '"': {
      ++index_;
      std::string s;
      if (!parse_string_body(&s)) return false;
      *out = "string " + debug_quote(s);
      return true;
    }
    case '[':
      *out = "sequence";
      return true;
    case '{':
      *out = "map";
      return true;
    default:
      break;
  }
  if (c == '-' || is_digit(c)) {
    Number n;
    if (!parse_number_body(&n)) return false;
    *out = n.unexpected();
    return true;
  }
  return fail_peek("expected value");
}

bool Reader::fail_invalid_type(std::string_view expected) {
  std::string found;
  if (!describe_next(&found)) return false;
  std::string message = "invalid type: ";
  message += found;
  message += ", expected ";
  message += expected;
  return fail(std::move(message));
}

bool Reader::begin_array(std::string_view expected) {
  if (peek() != '[') return fail_invalid_type(expected);
  if (!enter()) return false;
  ++index_;
  first_.push_back(true);
  return true;
}

bool Reader::next_element(bool* has) {
  *has = false;
  skip_ws();
  if (at_end()) return fail_peek("EOF while parsing a list");
  char c = cur();
  if (c == ']') return true;
  if (first_.back()) {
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
  *has = true;
  return true;
}

bool Reader::end_array() {
  skip_ws();
  if (at_end()) return fail_peek("EOF while parsing a list");
  const char c = cur();
  if (c == ']') {
    ++index_;
    first_.pop_back();
    leave();
    return true;
  }
  if (c == ',') {
    ++index_;
    skip_ws();
    if (!at_end() && cur() == ']') return fail_peek("trailing comma");
  }
  return fail_peek("trailing characters");
}

bool Reader::settle_array() {
  skip_ws();
  if (!at_end()) {
    if (cur() == ']') {
      ++index_;
    } else if (cur() == ',') {
      ++index_;
      skip_ws();
    }
  }
  place_fault();
  return false;
}

bool Reader::begin_object(std::string_view expected) {
  if (peek() != '{') return fail_invalid_type(expected);
  if (!enter()) return false;
  ++index_;
  first_.push_back(true);
  return true;
}

bool Reader::next_key(std::string* key, bool* has) {
  *has = false;
  skip_ws();
  if (at_end()) return fail_peek("EOF while parsing an object");
  char c = cur();
  if (c == '}') return true;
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
  key->clear();
  if (!parse_string_body(key)) return false;
  *has = true;
  return true;
}

bool Reader::colon() {
  skip_ws();
  if (at_end()) return fail_peek("EOF while parsing an object");
  if (cur() != ':') return fail_peek("expected `:`");
  ++index_;
  return true;
}

bool Reader::end_object() {
  skip_ws();
  if (at_end()) return fail_peek("EOF while parsing an object");
  const char c = cur();
  if (c == '}') {
    ++index_;
    first_.pop_back();
    leave();
    return true;
  }
  if (c == ',') return fail_peek("trailing comma");
  return fail_peek("trailing characters");
}

bool Reader::settle_object() {
  skip_ws();
  if (!at_end() && cur() == '}') ++index_;
  place_fault();
  return false;
}

bool Reader::skip_value() {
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
      std::string ignored;
      return parse_string_body(&ignored);
    }
    case '[':
    case '{':
      return skip_nested();
    default:
      break;
  }
  if (c == '-' || is_digit(c)) {
    Number ignored;
    return parse_number_body(&ignored);
  }
  if (at_end()) return fail_peek("EOF while parsing a value");
  return fail_peek("expected value");
}

// Recursion is bounded by the nesting limit.
bool Reader::skip_nested() {
  bool has = false;
  if (cur() == '[') {
    if (!begin_array()) return false;
    for (;;) {
      if (!next_element(&has)) return false;
      if (!has) break;
      if (!skip_value()) return false;
    }
    return end_array();
  }
  if (!begin_object()) return false;
  std::string key;
  for (;;) {
    if (!next_key(&key, &has)) return false;
    if (!has) break;
    if (!colon() || !skip_value()) return false;
  }
  return end_object();
}

}  // namespace quorlith::json
