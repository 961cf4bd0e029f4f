#pragma once

// Why a text is not a UUID, in the UUID parser's words.

#include <string>
#include <string_view>

namespace quorlith {

// For a text that Uuid::parse refuses: "invalid length: expected length 32 for simple
// format, found 5", "invalid character: expected an optional prefix of `urn:uuid:`
// followed by [0-9a-fA-F-], found `x` at 3", "invalid group count: expected 5, found 4",
// or "invalid group length in group 1: expected 4, found 3".
std::string uuid_parse_error(std::string_view text);

}  // namespace quorlith
