#pragma once

// The ZIP reader's failures. Each is a cause whose message is the text that reaches
// the user; an I/O failure keeps the I/O error as its own cause.

#include <cstdint>
#include <string>

#include "base/error.h"

namespace quorlith::zip {

class ZipError final : public ErrorSource {
 public:
  enum class Kind : std::uint8_t {
    EndRecordNotFound,
    UnsupportedFeature,
    UnsupportedCompression,
    UnexpectedHeader,
    BadExtraField,
    Upstream,
    Crc32Mismatch,
    EntryIndexOutOfBounds,
    EntryTooLarge,
  };

  // "unable to locate the end of central directory record"
  static Cause end_record_not_found();
  // "feature not supported: 'Spanned/split files'"
  static Cause split_archive();
  // "compression not supported: 12"
  static Cause unsupported_compression(std::uint16_t method);
  // "Encountered an unexpected header (actual: 0x0, expected: 0x4034b50)."
  static Cause unexpected_header(std::uint32_t actual, std::uint32_t expected);
  // "extra field size was indicated to be 9 but only 4 bytes remain"
  static Cause extra_field_size(std::size_t declared, std::size_t remaining);
  static Cause zip64_extra_incomplete();
  static Cause unicode_path_incomplete();
  static Cause unicode_comment_incomplete();
  // "an upstream reader returned an error: {io}", the I/O error being the cause.
  static Cause upstream(Cause io);
  // "a computed CRC32 value did not match the expected value"
  static Cause crc32_mismatch();
  // "entry index was out of bounds"
  static Cause entry_index_out_of_bounds();
  // "the entry is larger than the limit of 1048576 bytes"
  static Cause entry_too_large(std::uint64_t limit);

  Kind kind() const { return kind_; }
  std::string message() const override { return message_; }
  std::string debug() const override { return debug_; }
  const ErrorSource* source() const override { return source_.get(); }

  ZipError(Kind kind, std::string message, std::string debug, Cause source = nullptr)
      : kind_(kind),
        message_(std::move(message)),
        debug_(std::move(debug)),
        source_(std::move(source)) {}

 private:
  Kind kind_;
  std::string message_;
  std::string debug_;
  Cause source_;
};

// The kind of a cause that is a ZipError, or nothing.
const ZipError* as_zip_error(const Cause& cause);

}  // namespace quorlith::zip
