#pragma once

// A parsed JSON document, for readers that look at a document twice (first the whole
// text, then its parts). Each value remembers the position just past it, so a later
// pass can still report where a value stood.
//
//   CauseOr<json::Value> doc = json::read_document(text, json::read_value,
//                                                  json::DuplicateKeys::KeepLast);
//   if (!doc) return doc.error();
//   if (const json::Value* v = doc->find("id")) ...

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/number.h"
#include "json/reader.h"

namespace quorlith::json {

struct Member;
// Keys in first-occurrence order; a repeated key keeps its first place and takes the
// later value.
using Members = std::vector<Member>;

struct Value {
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  json::Number number;
  std::string string;
  std::vector<Value> array;
  Members object;
  Position end;  // just past the value

  // The member named `key` of an object, or null.
  const Value* find(std::string_view key) const;
  // How messages name it: "null", "boolean `true`", "integer `5`", "floating point
  // `1.5`", "string \"x\"", "sequence", "map".
  std::string unexpected() const;
};

// One key of an object with its value. A struct rather than std::pair: the pair of an
// incomplete Value may not be instantiated inside Value itself.
struct Member {
  Member(std::string key, Value value) : first(std::move(key)), second(std::move(value)) {}
  std::string first;
  Value second;
};

// Reads one value with its nested values (nesting limit included).
CauseOr<Value> read_value(Reader& r);

}  // namespace quorlith::json
