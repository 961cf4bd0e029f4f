#pragma once

// Compact JSON text: no spaces, no line breaks. Callers write fields in declaration
// order and every optional value (null included), so the text is canonical.
//
//   json::Writer w;
//   w.begin_object();
//   w.key("text"); w.string("ア");
//   w.key("consonant"); w.null();
//   w.end_object();
//   std::string text = std::move(w).take();

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorlith::json {

class Writer {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view key);

  void null();
  void boolean(bool value);
  void u64(std::uint64_t value);
  void i64(std::int64_t value);
  // Shortest round-trip form (json/float_text.h); NaN and infinities as null.
  void f32(float value);
  // Quotation mark, backslash and control characters escaped; the rest as it is.
  void string(std::string_view value);

  const std::string& text() const { return out_; }
  std::string take() && { return std::move(out_); }

 private:
  void before_value();
  std::string out_;
  std::vector<bool> first_;  // per open container
  bool after_key_ = false;
};

// Appends `value` as a JSON string literal.
void append_string_literal(std::string* out, std::string_view value);

}  // namespace quorlith::json
