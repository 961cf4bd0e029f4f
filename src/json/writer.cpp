/*
 * Builds JSON text by appending to one string, with commas placed by before_value(), which every
 * value and key passes through first. A stack holds one flag per open container, true until its
 * first item is written. Calls must nest properly, since nothing here checks that a begin is
 * matched by its end.
 */
#include "json/writer.h"

#include "json/float_text.h"

namespace quorlith::json {

void append_string_literal(std::string* out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  *out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and pass through
    // unescaped.
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the unescaped bytes since the last escape in one append: for `ab"c`, "ab" goes out
    // at i = 2 and the run restarts at 3.
    out->append(value.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        *out += "\\\"";
        break;
      case '\\':
        *out += "\\\\";
        break;
      case '\b':
        *out += "\\b";
        break;
      case '\f':
        *out += "\\f";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      case '\t':
        *out += "\\t";
        break;
      default:
        *out += "\\u00";
        *out += kHex[c >> 4];
        *out += kHex[c & 0xF];
        break;
    }
  }
  out->append(value.substr(run));
  *out += '"';
}

void Writer::before_value() {
  // The key already wrote the comma for this pair, so its value only uses up the flag.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  first_.push_back(true);
}

void Writer::end_object() {
  out_ += '}';
  first_.pop_back();
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  first_.push_back(true);
}

void Writer::end_array() {
  out_ += ']';
  first_.pop_back();
}

void Writer::key(std::string_view key) {
  before_value();
  append_string_literal(&out_, key);
  out_ += ':';
  after_key_ = true;
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::u64(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void Writer::i64(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void Writer::f32(float value) {
  before_value();
  out_ += f32_text(value);
}

void Writer::string(std::string_view value) {
  before_value();
  append_string_literal(&out_, value);
}

}  // namespace quorlith::json
