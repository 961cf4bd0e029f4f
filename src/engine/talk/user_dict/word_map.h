#pragma once

// The words of a user dictionary: an insertion-ordered map from word UUID to word.
// Replacing the word of a present UUID keeps its place, a new UUID goes to the end,
// and erasing closes the gap without reordering the rest.

#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/talk/user_dict/word.h"
#include "uuid.h"

namespace quorlith {

class UserDictWordMap {
 public:
  using Entry = std::pair<Uuid, UserDictWord>;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.cbegin(); }
  auto end() const { return entries_.cend(); }

  const UserDictWord* find(const Uuid& id) const;
  UserDictWord* find(const Uuid& id);
  void insert_or_assign(const Uuid& id, UserDictWord word);
  std::optional<UserDictWord> erase(const Uuid& id);

  friend bool operator==(const UserDictWordMap& a, const UserDictWordMap& b) {
    return a.entries_ == b.entries_;
  }

 private:
  std::vector<Entry> entries_;
  std::map<Uuid, std::size_t> index_;  // position in entries_
};

}  // namespace quorlith
