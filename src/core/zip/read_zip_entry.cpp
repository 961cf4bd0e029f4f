#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>

#include "core/zip/buffered_source.h"
#include "core/zip/io_error.h"
#include "core/zip/zip_error.h"
#include "core/zip/zip_reader.h"

namespace quorlith::zip {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kLocalHeaderRest = 26;
// Deflate cannot expand its input more than about 1032 times.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// Past this the output grows as data comes, whatever the directory declares.
constexpr std::uint64_t kMaxInitialCapacity = std::uint64_t{1} << 30;
constexpr std::size_t kOutputStep = 64 * 1024;
// Reads and inflate calls go in pieces of this size, so that each piece is checked
// against the CRC while it is still in the cache.
constexpr std::size_t kPieceSize = 1024 * 1024;
constexpr std::size_t kInflateInputSize = 256 * 1024;

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// The uncompressed bytes of one entry, collected as they come, at most one byte beyond
// `limit`, into a buffer reserved up front that grows geometrically past that.
class EntryOutput {
 public:
  EntryOutput(std::uint64_t limit, std::size_t capacity) : limit_(limit) {
    bytes_.reserve(capacity);
  }

  // Room for at least one more byte: the reserved room first, then as much again as
  // there is, never past the byte that shows the limit exceeded. New room is not
  // zero-filled.
  std::span<std::uint8_t> room() {
    if (bytes_.size() == filled_) {
      const std::uint64_t allowed = limit_ - filled_;  // filled_ <= limit_ here
      std::size_t grow = filled_ < bytes_.capacity() ? bytes_.capacity() - filled_
                                                     : std::max(kOutputStep, filled_);
      if (allowed < grow) grow = static_cast<std::size_t>(allowed) + 1;
      bytes_.resize(filled_ + grow);
    }
    return std::span<std::uint8_t>(bytes_.data() + filled_, bytes_.size() - filled_);
  }
  void commit(std::size_t count) {
    crc_ = crc32_z(crc_, bytes_.data() + filled_, count);
    filled_ += count;
  }
  bool over_limit() const { return filled_ > limit_; }
  std::uint32_t finish() {
    bytes_.resize(filled_);
    return static_cast<std::uint32_t>(crc_);
  }
  EntryBytes take() && { return std::move(bytes_); }

 private:
  EntryBytes bytes_;
  std::uint64_t limit_;
  std::size_t filled_ = 0;
  uLong crc_ = crc32(0, nullptr, 0);
};

CauseOr<void> read_stored(BufferedSource& input, std::uint64_t size, EntryOutput& output) {
  std::uint64_t left = size;
  while (left > 0) {
    std::span<std::uint8_t> room = output.room();
    std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>({room.size(), left, kPieceSize}));
    QL_TRY_ASSIGN(const std::size_t got, input.read_some(room.first(want)));
    if (got == 0) return ZipError::upstream(unexpected_eof());
    output.commit(got);
    if (output.over_limit()) return {};
    left -= got;
  }
  return {};
}

struct InflateStream {
  z_stream stream{};
  bool ready = false;
  ~InflateStream() {
    if (ready) inflateEnd(&stream);
  }
};

CauseOr<void> read_deflated(BufferedSource& input, std::uint64_t size, EntryOutput& output) {
  InflateStream z;
  int init = inflateInit2(&z.stream, -MAX_WBITS);
  if (init == Z_MEM_ERROR) return ZipError::upstream(out_of_memory());
  if (init != Z_OK) return ZipError::upstream(deflate_error());
  z.ready = true;

  std::vector<std::uint8_t> chunk(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kInflateInputSize)) + 1);
  std::uint64_t left = size;
  for (;;) {
    // With the compressed bytes used up, inflate may still hold output that did not fit
    // the last round: it runs on without input until it ends or can go no further.
    if (z.stream.avail_in == 0 && left > 0) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), left));
      QL_TRY_ASSIGN(const std::size_t got, input.read_some(std::span(chunk).first(want)));
      if (got == 0) return ZipError::upstream(unexpected_eof());
      left -= got;
      z.stream.next_in = chunk.data();
      z.stream.avail_in = static_cast<uInt>(got);
    }
    std::span<std::uint8_t> room = output.room();
    std::size_t offer = std::min<std::size_t>(room.size(), kPieceSize);
    z.stream.next_out = room.data();
    z.stream.avail_out = static_cast<uInt>(offer);
    int status = inflate(&z.stream, Z_NO_FLUSH);
    output.commit(offer - z.stream.avail_out);
    if (output.over_limit()) return {};
    switch (status) {
      case Z_STREAM_END:
        return {};
      case Z_BUF_ERROR:  // no progress: more room comes next round, more input may not
        if (z.stream.avail_in == 0 && left == 0) return ZipError::upstream(unexpected_eof());
        break;
      case Z_OK:
        break;
      case Z_MEM_ERROR:
        return ZipError::upstream(out_of_memory());
      default:
        return ZipError::upstream(deflate_error());
    }
  }
}

CauseOr<EntryBytes> read_entry_data(ZipReader& reader, const EntryRecord& record,
                                    std::uint64_t limit) {
  BufferedSource input(reader.file());
  QL_TRY(input.seek(record.local_header_offset));
  std::array<std::uint8_t, 4> signature{};
  QL_TRY(input.read_exact(signature));
  if (le32(signature.data()) != kLocalSignature) {
    return ZipError::unexpected_header(le32(signature.data()), kLocalSignature);
  }
  std::array<std::uint8_t, kLocalHeaderRest> header{};
  QL_TRY(input.read_exact(header));
  std::uint64_t name_length = le16(header.data() + 22);
  std::uint64_t extra_length = le16(header.data() + 24);
  QL_TRY(input.skip(name_length + extra_length));

  // Start at the declared size, but never above what the file's bytes can produce.
  std::uint64_t data_start = input.position();
  std::uint64_t available =
      data_start < reader.file_length() ? reader.file_length() - data_start : 0;
  std::uint64_t compressed = std::min(record.compressed_size, available);
  std::uint64_t producible = record.compression == Compression::Stored
                                 ? compressed
                                 : saturating_mul(compressed, kMaxDeflateRatio);
  std::uint64_t capacity =
      std::min({record.uncompressed_size, producible, kMaxInitialCapacity, limit});
  // One step more, so that inflate's last call, which may only report the end of the
  // data, finds room without the buffer being moved.
  EntryOutput output(limit, static_cast<std::size_t>(capacity) + kOutputStep);
  CauseOr<void> read = record.compression == Compression::Stored
                           ? read_stored(input, record.compressed_size, output)
                           : read_deflated(input, record.compressed_size, output);
  std::uint32_t crc = output.finish();
  QL_TRY(std::move(read));
  if (output.over_limit()) return ZipError::entry_too_large(limit);
  if (crc != record.crc32) return ZipError::crc32_mismatch();
  return std::move(output).take();
}

}  // namespace

CauseOr<EntryBytes> read_zip_entry(ZipReader& reader, std::size_t index, std::uint64_t limit) {
  if (index >= reader.entries().size()) return ZipError::entry_index_out_of_bounds();
  try {
    return read_entry_data(reader, reader.entries()[index], limit);
  } catch (const std::bad_alloc&) {
    return ZipError::upstream(out_of_memory());
  }
}

}  // namespace quorlith::zip
