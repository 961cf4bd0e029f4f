/*
 * Keeps words in insertion order in one sequence, with an index from UUID to position beside it.
 * Lookups go through the index, so both must change together.
 */
#include "engine/talk/user_dict/word_map.h"

namespace quorlith {

const UserDictWord* UserDictWordMap::find(const Uuid& id) const {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

UserDictWord* UserDictWordMap::find(const Uuid& id) {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void UserDictWordMap::insert_or_assign(const Uuid& id, UserDictWord word) {
  if (UserDictWord* present = find(id)) {
    *present = std::move(word);
    return;
  }
  entries_.emplace_back(id, std::move(word));
  try {
    // If indexing throws, the appended entry is removed again, so no word stays that find cannot
    // reach.
    index_.emplace(id, entries_.size() - 1);
  } catch (...) {
    entries_.pop_back();
    throw;
  }
}

std::optional<UserDictWord> UserDictWordMap::erase(const Uuid& id) {
  auto it = index_.find(id);
  if (it == index_.end()) return std::nullopt;
  const std::size_t position = it->second;
  std::optional<UserDictWord> word(std::move(entries_[position].second));
  index_.erase(it);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
  // Entries behind the gap moved down: erasing position 1 of 3 turns index 2 into 1.
  for (auto& [key, index] : index_) {
    if (index > position) --index;
  }
  return word;
}

}  // namespace quorlith
