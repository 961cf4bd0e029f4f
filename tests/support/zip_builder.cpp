/*
 * Writes a ZIP archive by hand, field by field, so that a test can make single fields disagree
 * with the data. build_zip() appends a local header, name and data for each entry to the output
 * while it gathers the matching directory records in a second string. The directory follows the
 * last entry, and the end record, which gives its size and offset, closes the archive.
 */
#include "zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace quorlith::testing {
namespace {

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
  // Low half first: 0x04034b50 comes out as the bytes 50 4B 03 04.
  put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

std::string raw_deflate(const std::string& data) {
  // Negative window bits make zlib write a bare deflate stream, without its own header and
  // checksum, as ZIP entries need.
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The bound is large enough for a single deflate() call with Z_FINISH to reach the end of the
  // stream.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bool is_ascii(const std::string& s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string le32_bytes(std::uint32_t value) {
  std::string out;
  put32(out, value);
  return out;
}

std::string extra_field(std::uint16_t id, const std::string& body) {
  std::string out;
  put16(out, id);
  put16(out, static_cast<std::uint16_t>(body.size()));
  return out + body;
}

std::string build_zip(const std::vector<ZipEntrySpec>& entries) {
  std::string out;
  std::string directory;
  for (const ZipEntrySpec& e : entries) {
    // An explicit stored_data wins over the deflate choice, but the method, CRC and uncompressed
    // size below still follow the entry's other fields.
    std::string stored = e.stored_data ? *e.stored_data : e.deflate ? raw_deflate(e.data) : e.data;
    std::uint16_t method = e.method ? *e.method : e.deflate ? 8 : 0;
    std::uint16_t flags = e.flags;
    if (!e.raw_name && !is_ascii(e.name)) flags |= 0x800;
    // The checksum covers the uncompressed data, whatever is stored.
    std::uint32_t crc =
        e.crc ? *e.crc
              : static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                 static_cast<uInt>(e.data.size())));
    std::uint32_t size =
        e.uncompressed_size ? *e.uncompressed_size : static_cast<std::uint32_t>(e.data.size());
    // Taken before the local header is appended, because the directory record must point at that
    // header's start.
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, flags);
    put16(out, method);
    put32(out, 0);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(stored.size()));
    put32(out, size);
    put16(out, static_cast<std::uint16_t>(e.name.size()));
    // The local header has no extra field; central_extra goes into the directory record alone.
    put16(out, 0);
    out += e.name;
    out += stored;

    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, flags);
    put16(directory, method);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(stored.size()));
    put32(directory, size);
    put16(directory, static_cast<std::uint16_t>(e.name.size()));
    put16(directory, static_cast<std::uint16_t>(e.central_extra.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += e.name;
    directory += e.central_extra;
  }
  // Must be read before the directory is appended.
  std::uint32_t directory_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

}  // namespace quorlith::testing
