#pragma once

// The words of a user dictionary: an insertion-ordered map from word UUID to word.
// Replacing the word of a present UUID keeps its place, a new UUID goes to the end,
// and erasing closes the gap without reordering the rest.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/ordered_map.h"
#include "base/uuid.h"
#include "engine/talk/user_dict/word.h"

namespace quorlith {

// The UUID's bytes folded into one word; the map seeds and mixes it further.
struct UuidHash {
  std::size_t operator()(const Uuid& id) const {
    std::uint64_t halves[2];
    std::memcpy(halves, id.bytes().data(), sizeof halves);
    return static_cast<std::size_t>(halves[0] ^ (halves[1] * 0x9e3779b97f4a7c15ULL));
  }
};

using UserDictWordMap = OrderedMap<Uuid, UserDictWord, UuidHash>;

// Same words under the same UUIDs in the same order.
inline bool operator==(const UserDictWordMap& a, const UserDictWordMap& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace quorlith
