#pragma once

// The JSON reader shared by every document the core reads. It pulls values from a
// UTF-8 text one at a time and knows where it stands (line from 1, column = bytes read
// on that line), so each fault is a message plus the position " at line {} column {}".
//
// Every read returns its value or a fault (CauseOr), and a caller returns the fault
// as it gets it. A record reader names its fields and reads each value as it is met;
// `read_record` (record.h) does the object/array-form bookkeeping:
//
//   CauseOr<Mora> mora = json::read_document(text, read_mora);
//   if (!mora) return mora.error()->message();  // "... at line 1 column 9"
//
//   CauseOr<Mora> read_mora(json::Reader& r) {
//     Mora mora;
//     QL_TRY(json::read_record(r, kMoraShape, [&](std::size_t field) -> CauseOr<void> {
//       switch (field) {
//         case 0: return json::store(mora.text, r.read_string());
//         ...
//       }
//     }));
//     return mora;
//   }
//
// Once a read has failed, the reader is only used to settle or place that fault.
// Objects and arrays nest at most 127 levels deep, counted in skipped values too.
// A document tree with positions (value.h) serves readers that need two passes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "json/number.h"

namespace quorlith::json {

struct Position {
  std::uint64_t line = 1;
  std::uint64_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// A reading fault. `text()` is what callers report.
struct Fault {
  std::string message;
  Position position;
  std::string text() const;  // "{message} at line {line} column {column}"
  // A cause whose message is the text; as_fault() finds the fault in it again.
  Cause cause() const;
};
// The fault a cause made by Fault::cause() holds, else null.
const Fault* as_fault(const Cause& cause);

// What happens when one object names a record field twice.
enum class DuplicateKeys : std::uint8_t { Refuse, KeepLast };

inline constexpr int kMaxDepth = 127;

class Reader {
 public:
  explicit Reader(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::Refuse)
      : text_(text), duplicates_(duplicates) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  DuplicateKeys duplicates() const { return duplicates_; }

  // Where the reader stands now.
  Position position() const { return position_of(index_); }

  // After the top-level value: only white space may follow ("trailing characters").
  CauseOr<void> end();

  // Skips white space; the first byte of the next value, or '\0' at the end of input.
  char peek();

  // ---- scalar values; `expected` names what the caller wanted, for messages ----

  // Reads a null if one is next (true); otherwise consumes nothing (false).
  CauseOr<bool> read_null();
  CauseOr<bool> read_bool(std::string_view expected = "a boolean");
  CauseOr<std::string> read_string(std::string_view expected = "a string");
  CauseOr<Number> read_number(std::string_view expected);
  // Reads and drops one well-formed value.
  CauseOr<void> skip_value();

  // The fault "invalid type: {what the next value is}, expected {expected}", consuming
  // the value if it is a scalar (the position is then just past it) and stopping in
  // front of an array or object.
  Cause fail_invalid_type(std::string_view expected);

  // ---- arrays ----
  // "[" (one level deeper). Anything else is an invalid type.
  CauseOr<void> begin_array(std::string_view expected = "a sequence");
  // Positions on the next element: false in front of "]".
  CauseOr<bool> next_element();
  // "]" after the last element a caller wanted; surplus elements fail with
  // "trailing characters" (or "trailing comma").
  CauseOr<void> end_array();

  // ---- objects ----
  CauseOr<void> begin_object(std::string_view expected = "a map");
  // The next key (nullopt in front of "}"); the colon follows with `colon`. The view
  // holds until the next key is read.
  CauseOr<std::optional<std::string_view>> next_key();
  CauseOr<void> colon();
  CauseOr<void> end_object();

  // ---- faults: each returns the fault for the caller to return ----
  // Message at the current position (just past the last byte read).
  Cause fail(std::string message) const;
  // Message at the position one byte further (the byte in front of the reader counts).
  Cause fail_peek(std::string message) const;
  // Message whose position is set later by the enclosing record or sequence once it
  // has finished reading (see `settle_object` / `settle_array`), or by
  // `read_document` after the top-level value.
  Cause fail_unplaced(std::string message) const;
  // An unplaced fault given the current position; any other fault as it is. Called by
  // the readers of composite values after their closing bracket.
  Cause place(Cause fault) const;

  // After a fault inside an object or array, consume what a finished reading would
  // have consumed (white space and the closing bracket) and place the fault there.
  Cause settle_object(Cause fault);
  Cause settle_array(Cause fault);

  // Enters/leaves one nesting level; entering fails at level 128 with
  // "recursion limit exceeded".
  CauseOr<void> enter();
  void leave() { ++remaining_depth_; }

  // The raw text and the index of the next byte, for readers that need them.
  std::string_view text() const { return text_; }
  std::size_t index() const { return index_; }

 private:
  Position position_of(std::size_t index) const;
  void skip_ws();
  bool at_end() const { return index_ >= text_.size(); }
  char cur() const { return text_[index_]; }
  CauseOr<void> parse_ident(std::string_view rest);
  // After the opening quote: the string, a view of the text when it holds no escape,
  // else of `scratch` (which is then not empty).
  CauseOr<std::string_view> parse_string_body(std::string& scratch);
  CauseOr<Number> parse_number_body();  // at '-' or a digit
  CauseOr<void> skip_nested();          // at '[' or '{'
  // Describes (and consumes, if scalar) the next value for an invalid-type message.
  CauseOr<std::string> describe_next();

  std::string_view text_;
  std::size_t index_ = 0;
  DuplicateKeys duplicates_;
  int remaining_depth_ = kMaxDepth + 1;
  std::vector<bool> first_;  // per open array/object: no element read yet
  std::string key_scratch_;  // the last key read, when it held an escape
  // The last position computed: positions are counted on from it, so that a reading
  // that asks for many of them in text order stays linear.
  struct LineMark {
    std::size_t index = 0;
    std::uint64_t line = 1;
    std::size_t line_start = 0;
  };
  mutable LineMark mark_;
};

}  // namespace quorlith::json
