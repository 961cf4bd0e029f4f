#include "json/record.h"

#include <limits>

namespace quorlith::json {

namespace detail {

std::optional<std::size_t> field_index(const RecordShape& shape, std::string_view key) {
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (shape.fields[i].key == key) return i;
  }
  return std::nullopt;
}

bool missing_fields(Reader& r, const RecordShape& shape, const FieldsSeen& seen) {
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (!seen.seen[i] && shape.fields[i].presence == Presence::Required) {
      return r.fail_unplaced("missing field `" + std::string(shape.fields[i].key) + "`");
    }
  }
  return true;
}

}  // namespace detail

bool fail_invalid_value(Reader& r, std::string_view found, std::string_view expected) {
  std::string message = "invalid value: ";
  message += found;
  message += ", expected ";
  message += expected;
  return r.fail(std::move(message));
}

bool fail_invalid_type(Reader& r, std::string_view found, std::string_view expected) {
  std::string message = "invalid type: ";
  message += found;
  message += ", expected ";
  message += expected;
  return r.fail(std::move(message));
}

bool read_f32(Reader& r, float* out, std::string_view expected) {
  Number n;
  if (!r.read_number(&n, expected)) return false;
  *out = n.to_f32();
  return true;
}

bool read_f64(Reader& r, double* out, std::string_view expected) {
  Number n;
  if (!r.read_number(&n, expected)) return false;
  *out = n.to_f64();
  return true;
}

bool read_u64(Reader& r, std::uint64_t* out, std::string_view expected) {
  Number n;
  if (!r.read_number(&n, expected)) return false;
  switch (n.kind()) {
    case Number::Kind::Unsigned:
      *out = n.as_unsigned();
      return true;
    case Number::Kind::Signed:
      return fail_invalid_value(r, n.unexpected(), expected);
    case Number::Kind::Float:
      break;
  }
  return fail_invalid_type(r, n.unexpected(), expected);
}

bool read_u32(Reader& r, std::uint32_t* out, std::string_view expected) {
  std::uint64_t v = 0;
  if (!read_u64(r, &v, expected)) return false;
  if (v > std::numeric_limits<std::uint32_t>::max()) {
    return fail_invalid_value(r, Number::from_unsigned(v).unexpected(), expected);
  }
  *out = static_cast<std::uint32_t>(v);
  return true;
}

bool read_nonzero_usize(Reader& r, std::size_t* out, std::string_view expected) {
  std::uint64_t v = 0;
  if (!read_u64(r, &v, expected)) return false;
  if (v == 0 || v > std::numeric_limits<std::size_t>::max()) {
    return fail_invalid_value(r, Number::from_unsigned(v).unexpected(), expected);
  }
  *out = static_cast<std::size_t>(v);
  return true;
}

}  // namespace quorlith::json
