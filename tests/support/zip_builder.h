#pragma once

// Builds small ZIP archives in memory for tests, with the faults a test asks for.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorlith::testing {

struct ZipEntrySpec {
  ZipEntrySpec(std::string name, std::string data) : name(std::move(name)), data(std::move(data)) {}
  std::string name;
  std::string data;
  bool deflate = false;
  std::uint16_t flags = 0;  // bit 11 is added for non-ASCII names unless `raw_name`
  bool raw_name = false;
  std::string central_extra;
  std::optional<std::uint16_t> method;  // written in place of 0 or 8
  std::optional<std::uint32_t> crc;
  std::optional<std::uint32_t> uncompressed_size;
  std::optional<std::string> stored_data;  // written in place of the (compressed) data
};

std::string build_zip(const std::vector<ZipEntrySpec>& entries);

// One extra field: id, 16-bit size, body.
std::string extra_field(std::uint16_t id, const std::string& body);
std::string le32_bytes(std::uint32_t value);

}  // namespace quorlith::testing
