/*
 * Builds a tree of `Value` nodes from the reader and answers lookups on it. `read_value` picks a
 * branch from the next byte and calls itself for array elements and object members, so one shared
 * reader advances through the whole text. Repeated keys are merged here whatever the reader's
 * duplicate policy says, since that policy is not consulted.
 */
#include "json/value.h"

#include <unordered_map>

#include "base/debug_text.h"

namespace quorlith::json {

// Scans members in order. The pointer refers into `object`, so changing that vector can invalidate
// it.
const Value* Value::find(std::string_view key) const {
  for (const auto& [k, v] : object) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::string Value::unexpected() const {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Number:
      return number.unexpected();
    case Kind::String:
      return "string " + debug_quote(string);
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      break;
  }
  return "map";
}

// Recursion is bounded by the nesting limit. The value is built inside the result that
// every return hands back, so that it is not moved on its way up the tree.
CauseOr<Value> read_value(Reader& r) {
  CauseOr<Value> result(std::in_place);
  Value& out = *result;
  // The lambda gives the early returns inside QL_TRY a place to land, so a fault from any branch
  // reaches the single check after it.
  CauseOr<void> read = [&]() -> CauseOr<void> {
    switch (r.peek()) {
      case 'n':
        QL_TRY(r.read_null());
        out.kind = Value::Kind::Null;
        break;
      case 't':
      case 'f': {
        QL_TRY_ASSIGN(out.boolean, r.read_bool());
        out.kind = Value::Kind::Bool;
        break;
      }
      case '"': {
        QL_TRY_ASSIGN(out.string, r.read_string());
        out.kind = Value::Kind::String;
        break;
      }
      case '[':
        QL_TRY(r.begin_array());
        out.kind = Value::Kind::Array;
        for (;;) {
          QL_TRY_ASSIGN(const bool has, r.next_element());
          if (!has) break;
          CauseOr<Value> element = read_value(r);
          if (!element) return std::move(element).error();
          out.array.push_back(std::move(element).value());
        }
        QL_TRY(r.end_array());
        break;
      case '{': {
        QL_TRY(r.begin_object());
        out.kind = Value::Kind::Object;
        // Maps each key to its slot in `out.object`. Slots are only appended, so stored numbers
        // stay valid as the vector grows.
        std::unordered_map<std::string, std::size_t> index;
        for (;;) {
          QL_TRY_ASSIGN(const std::optional<std::string_view> next, r.next_key());
          if (!next) break;
          // The view ends with the next key, in the value's own members.
          std::string key(*next);
          QL_TRY(r.colon());
          QL_TRY_ASSIGN(Value v, read_value(r));
          // The current size is the slot a new key will take. For {"a":1,"b":2,"a":3}, a gets 0
          // and b gets 1; the second a is not inserted, so slot 0 is overwritten with 3.
          const auto [it, inserted] = index.try_emplace(key, out.object.size());
          if (inserted) {
            out.object.emplace_back(std::move(key), std::move(v));
          } else {
            out.object[it->second].second = std::move(v);
          }
        }
        QL_TRY(r.end_object());
        break;
      }
      // Also takes bytes that start no value, and the '\0' of ended input, leaving `read_number`
      // to report them.
      default: {
        QL_TRY_ASSIGN(out.number, r.read_number("a value"));
        out.kind = Value::Kind::Number;
        break;
      }
    }
    out.end = r.position();
    return {};
  }();
  // Replaces the partly built tree with the fault; `out` must not be used after this.
  if (!read) result = std::move(read).error();
  return result;
}

}  // namespace quorlith::json
