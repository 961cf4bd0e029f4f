/*
 * Supplies the compiled helpers behind record reading and the typed number readers that field
 * callbacks use. During an object walk, `read_record` matches keys through `field_index`, then
 * calls `missing_fields` before it consumes the closing bracket. The number readers parse a
 * `Number` first and check its kind and range afterwards, so a range or kind fault is positioned
 * just past the number.
 */
#include "json/record.h"

#include <limits>

namespace quorlith::json {

namespace detail {

// A linear scan with exact comparison; nullopt makes `read_record` skip that key's value.
std::optional<std::size_t> field_index(const RecordShape& shape, std::string_view key) {
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (shape.fields[i].key == key) return i;
  }
  return std::nullopt;
}

// `seen.seen` needs an entry for each shape field. Only the first absent Required field in
// declaration order is reported, unplaced so that `settle_object` can position it.
CauseOr<void> missing_fields(const Reader& r, const RecordShape& shape, const FieldsSeen& seen) {
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (!seen.seen[i] && shape.fields[i].presence == Presence::Required) {
      return r.fail_unplaced("missing field `" + std::string(shape.fields[i].key) + "`");
    }
  }
  return {};
}

}  // namespace detail

Cause fail_invalid_value(const Reader& r, std::string_view found, std::string_view expected) {
  std::string message = "invalid value: ";
  message += found;
  message += ", expected ";
  message += expected;
  return r.fail(std::move(message));
}

Cause fail_invalid_type(const Reader& r, std::string_view found, std::string_view expected) {
  std::string message = "invalid type: ";
  message += found;
  message += ", expected ";
  message += expected;
  return r.fail(std::move(message));
}

CauseOr<float> read_f32(Reader& r, std::string_view expected) {
  QL_TRY_ASSIGN(const Number n, r.read_number(expected));
  return n.to_f32();
}

CauseOr<double> read_f64(Reader& r, std::string_view expected) {
  QL_TRY_ASSIGN(const Number n, r.read_number(expected));
  return n.to_f64();
}

CauseOr<std::uint64_t> read_u64(Reader& r, std::string_view expected) {
  QL_TRY_ASSIGN(const Number n, r.read_number(expected));
  // A Signed number is still an integer, hence an invalid value, while a Float such as 1.5 is an
  // invalid type.
  switch (n.kind()) {
    case Number::Kind::Unsigned:
      return n.as_unsigned();
    case Number::Kind::Signed:
      return fail_invalid_value(r, n.unexpected(), expected);
    case Number::Kind::Float:
      break;
  }
  return fail_invalid_type(r, n.unexpected(), expected);
}

CauseOr<std::uint32_t> read_u32(Reader& r, std::string_view expected) {
  QL_TRY_ASSIGN(const std::uint64_t v, read_u64(r, expected));
  // Without this check the cast would wrap: 4294967296 would become 0.
  if (v > std::numeric_limits<std::uint32_t>::max()) {
    return fail_invalid_value(r, Number::from_unsigned(v).unexpected(), expected);
  }
  return static_cast<std::uint32_t>(v);
}

CauseOr<std::size_t> read_nonzero_usize(Reader& r, std::string_view expected) {
  QL_TRY_ASSIGN(const std::uint64_t v, read_u64(r, expected));
  // The upper bound matters only where `size_t` is narrower than 64 bits.
  if (v == 0 || v > std::numeric_limits<std::size_t>::max()) {
    return fail_invalid_value(r, Number::from_unsigned(v).unexpected(), expected);
  }
  return static_cast<std::size_t>(v);
}

}  // namespace quorlith::json
