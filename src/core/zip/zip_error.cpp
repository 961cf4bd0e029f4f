/*
 * Each factory builds two texts for one failure, a readable message and a debug form shaped like
 * an enum variant, and passes them with a kind to make, which wraps them in a shared ZipError.
 * Callers pass the result on as a plain Cause, and as_zip_error gets the concrete type back. Only
 * upstream attaches a source.
 */
#include "core/zip/zip_error.h"

#include <cstdio>
#include <memory>

namespace quorlith::zip {
namespace {

// Leading zeros are dropped: 0x04034b50 prints as "0x4034b50". The longest result is ten
// characters and a terminator, which fits in text.
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%#x", static_cast<unsigned>(value));
  return text;
}

Cause make(ZipError::Kind kind, std::string message, std::string debug, Cause source = nullptr) {
  return std::make_shared<ZipError>(kind, std::move(message), std::move(debug), std::move(source));
}

}  // namespace

Cause ZipError::end_record_not_found() {
  return make(Kind::EndRecordNotFound, "unable to locate the end of central directory record",
              "UnableToLocateEOCDR");
}

Cause ZipError::split_archive() {
  return make(Kind::UnsupportedFeature, "feature not supported: 'Spanned/split files'",
              "FeatureNotSupported(\"Spanned/split files\")");
}

Cause ZipError::unsupported_compression(std::uint16_t method) {
  return make(Kind::UnsupportedCompression, "compression not supported: " + std::to_string(method),
              "CompressionNotSupported(" + std::to_string(method) + ")");
}

Cause ZipError::unexpected_header(std::uint32_t actual, std::uint32_t expected) {
  // Printed by hand: "%#x" gives "0" rather than "0x0" for zero.
  auto prefixed = [](std::uint32_t v) { return v == 0 ? std::string("0x0") : hex(v); };
  // The message shows hexadecimal and the debug text decimal: 0 against 0x02014b50 gives "actual:
  // 0x0, expected: 0x2014b50" and "UnexpectedHeaderError(0, 33639248)".
  return make(
      Kind::UnexpectedHeader,
      "Encountered an unexpected header (actual: " + prefixed(actual) +
          ", expected: " + prefixed(expected) + ").",
      "UnexpectedHeaderError(" + std::to_string(actual) + ", " + std::to_string(expected) + ")");
}

// This factory and the next three share Kind::BadExtraField, so only their texts tell them apart.
Cause ZipError::extra_field_size(std::size_t declared, std::size_t remaining) {
  return make(Kind::BadExtraField,
              "extra field size was indicated to be " + std::to_string(declared) + " but only " +
                  std::to_string(remaining) + " bytes remain",
              "InvalidExtraFieldHeader(" + std::to_string(declared) + ", " +
                  std::to_string(remaining) + ")");
}

Cause ZipError::zip64_extra_incomplete() {
  return make(Kind::BadExtraField, "zip64 extended information field was incomplete",
              "Zip64ExtendedFieldIncomplete");
}

Cause ZipError::unicode_path_incomplete() {
  return make(Kind::BadExtraField, "Info-ZIP Unicode Path Extra Field was incomplete",
              "InfoZipUnicodePathFieldIncomplete");
}

Cause ZipError::unicode_comment_incomplete() {
  return make(Kind::BadExtraField, "Info-ZIP Unicode Comment Extra Field was incomplete",
              "InfoZipUnicodeCommentFieldIncomplete");
}

// Needs a non-null io, whose texts are read here. Both strings are built before io is moved into
// the new error, because the move empties it.
Cause ZipError::upstream(Cause io) {
  std::string message = "an upstream reader returned an error: " + io->message();
  std::string debug = "UpstreamReadError(" + io->debug() + ")";
  return make(Kind::Upstream, std::move(message), std::move(debug), std::move(io));
}

Cause ZipError::crc32_mismatch() {
  return make(Kind::Crc32Mismatch, "a computed CRC32 value did not match the expected value",
              "CRC32CheckError");
}

Cause ZipError::entry_index_out_of_bounds() {
  return make(Kind::EntryIndexOutOfBounds, "entry index was out of bounds",
              "EntryIndexOutOfBounds");
}

// Names the limit and not the entry's size: reading stops once the limit is passed, so the full
// size is not learned.
Cause ZipError::entry_too_large(std::uint64_t limit) {
  return make(Kind::EntryTooLarge,
              "the entry is larger than the limit of " + std::to_string(limit) + " bytes",
              "EntryTooLarge(" + std::to_string(limit) + ")");
}

// Gives null for a null cause as well as for one of another type. The pointer is borrowed and
// stays valid only while something still owns the cause.
const ZipError* as_zip_error(const Cause& cause) {
  return dynamic_cast<const ZipError*>(cause.get());
}

}  // namespace quorlith::zip
