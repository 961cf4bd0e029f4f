#include "json/value.h"

#include <unordered_map>

#include "debug_text.h"

namespace quorlith::json {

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

// Recursion is bounded by the nesting limit.
bool read_value(Reader& r, Value* out) {
  *out = Value{};
  const char c = r.peek();
  bool has = false;
  switch (c) {
    case 'n': {
      bool is_null = false;
      if (!r.read_null(&is_null)) return false;
      out->kind = Value::Kind::Null;
      break;
    }
    case 't':
    case 'f':
      if (!r.read_bool(&out->boolean)) return false;
      out->kind = Value::Kind::Bool;
      break;
    case '"':
      if (!r.read_string(&out->string)) return false;
      out->kind = Value::Kind::String;
      break;
    case '[':
      if (!r.begin_array()) return false;
      out->kind = Value::Kind::Array;
      for (;;) {
        if (!r.next_element(&has)) return false;
        if (!has) break;
        if (!read_value(r, &out->array.emplace_back())) return false;
      }
      if (!r.end_array()) return false;
      break;
    case '{': {
      if (!r.begin_object()) return false;
      out->kind = Value::Kind::Object;
      std::unordered_map<std::string, std::size_t> index;
      std::string key;
      for (;;) {
        if (!r.next_key(&key, &has)) return false;
        if (!has) break;
        if (!r.colon()) return false;
        Value v;
        if (!read_value(r, &v)) return false;
        const auto [it, inserted] = index.try_emplace(key, out->object.size());
        if (inserted) {
          out->object.emplace_back(key, std::move(v));
        } else {
          out->object[it->second].second = std::move(v);
        }
      }
      if (!r.end_object()) return false;
      break;
    }
    default:
      if (!r.read_number(&out->number, "a value")) return false;
      out->kind = Value::Kind::Number;
      break;
  }
  out->end = r.position();
  return true;
}

}  // namespace quorlith::json
