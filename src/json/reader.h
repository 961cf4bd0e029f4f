#pragma once

// The JSON reader shared by every document the core reads. It pulls values from a
// UTF-8 text one at a time and knows where it stands (line from 1, column = bytes read
// on that line), so each fault is a message plus the position " at line {} column {}".
//
// A record reader names its fields and reads each value as it is met; `read_record`
// (record.h) does the object/array-form bookkeeping:
//
//   json::Reader r(text);
//   Mora mora;
//   if (!read_mora(r, &mora) || !r.end()) return r.fault().text();
//
//   bool read_mora(json::Reader& r, Mora* out) {
//     return json::read_record(r, kMoraShape, [&](std::size_t field) {
//       switch (field) {
//         case 0: return r.read_string(&out->text);
//         ...
//       }
//     });
//   }
//
// Every read_* returns false on a fault; the fault is then kept in the reader
// (`fault()`) and the reader must not be used further except to read the fault.
// Objects and arrays nest at most 127 levels deep, counted in skipped values too.
// A document tree with positions (value.h) serves readers that need two passes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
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

  bool failed() const { return fault_.has_value(); }
  // Valid once a read returned false.
  const Fault& fault() const { return *fault_; }
  // Where the reader stands now.
  Position position() const { return position_of(index_); }

  // After the top-level value: only white space may follow ("trailing characters").
  bool end();

  // Skips white space; the first byte of the next value, or '\0' at the end of input.
  char peek();

  // ---- scalar values; `expected` names what the caller wanted, for messages ----

  // Reads a null if one is next (*is_null = true); otherwise consumes nothing.
  bool read_null(bool* is_null);
  bool read_bool(bool* out, std::string_view expected = "a boolean");
  bool read_string(std::string* out, std::string_view expected = "a string");
  bool read_number(Number* out, std::string_view expected);
  // Reads and drops one well-formed value.
  bool skip_value();

  // Fails with "invalid type: {what the next value is}, expected {expected}", consuming
  // the value if it is a scalar (the position is then just past it) and stopping in
  // front of an array or object.
  bool fail_invalid_type(std::string_view expected);

  // ---- arrays ----
  // "[" (one level deeper). Anything else is an invalid type.
  bool begin_array(std::string_view expected = "a sequence");
  // Positions on the next element: *has = false in front of "]".
  bool next_element(bool* has);
  // "]" after the last element a caller wanted; surplus elements fail with
  // "trailing characters" (or "trailing comma").
  bool end_array();

  // ---- objects ----
  bool begin_object(std::string_view expected = "a map");
  // Reads the next key (*has = false in front of "}"); the colon follows with `colon`.
  bool next_key(std::string* key, bool* has);
  bool colon();
  bool end_object();

  // ---- faults ----
  // Message at the current position (just past the last byte read).
  bool fail(std::string message);
  // Message at the position one byte further (the byte in front of the reader counts).
  bool fail_peek(std::string message);
  // Message whose position is set later by the enclosing record or sequence once it
  // has finished reading (see `settle_object` / `settle_array`), or by `end()`.
  bool fail_unplaced(std::string message);
  // Gives an unplaced fault the current position. Called by the readers of composite
  // values after their closing bracket; harmless when there is no such fault.
  void place_fault();

  // After a fault inside an object or array, consume what a finished reading would
  // have consumed (white space and the closing bracket) and place the fault there.
  // Always returns false.
  bool settle_object();
  bool settle_array();

  // Enters/leaves one nesting level; entering fails at level 128 with
  // "recursion limit exceeded".
  bool enter();
  void leave() { ++remaining_depth_; }

  // The raw text and the index of the next byte, for readers that need them.
  std::string_view text() const { return text_; }
  std::size_t index() const { return index_; }

 private:
  Position position_of(std::size_t index) const;
  void skip_ws();
  bool at_end() const { return index_ >= text_.size(); }
  char cur() const { return text_[index_]; }
  bool parse_ident(std::string_view rest);
  bool parse_string_body(std::string* out);  // after the opening quote
  bool parse_number_body(Number* out);       // at '-' or a digit
  bool skip_nested();                        // at '[' or '{'
  // Describes (and consumes, if scalar) the next value for an invalid-type message.
  bool describe_next(std::string* out);

  std::string_view text_;
  std::size_t index_ = 0;
  DuplicateKeys duplicates_;
  int remaining_depth_ = kMaxDepth + 1;
  bool unplaced_ = false;
  std::vector<bool> first_;  // per open array/object: no element read yet
  std::optional<Fault> fault_;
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
