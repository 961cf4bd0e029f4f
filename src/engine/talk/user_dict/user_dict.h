#pragma once

// The user dictionary: words under their UUIDs, in insertion order, behind one lock.
//
//   UserDict dict;
//   Uuid id = dict.add_word(word);
//   QL_TRY(dict.save("words.json"));
//   QL_TRY(other.load("words.json"));
//
// Every operation holds the lock for its own duration only; save writes the file after
// releasing it and load reads and parses the file before taking it. Any thread may call
// any operation at any time. A failed operation leaves the words unchanged.

#include <mutex>
#include <string>
#include <string_view>

#include "asyncs/core_mutex.h"
#include "base/result.h"
#include "engine/talk/user_dict/word_map.h"

namespace quorlith {

class UserDict {
 public:
  UserDict() = default;
  UserDict(const UserDict&) = delete;
  UserDict& operator=(const UserDict&) = delete;

  // Appends the word under a new random UUID and returns it.
  Uuid add_word(UserDictWord word);
  // Replaces the word of a present UUID in place; WordNotFound otherwise.
  Result<void> update_word(const Uuid& id, UserDictWord word);
  // Removes and returns the word; WordNotFound for an unknown UUID.
  Result<UserDictWord> remove_word(const Uuid& id);
  // Merges copies of the other dictionary's words, in its order: present UUIDs are
  // replaced in place, new ones appended. Importing a dictionary into itself changes
  // nothing. The two locks are never held together.
  void import_dict(const UserDict& other);
  // Merges already read words the same way.
  void merge(const UserDictWordMap& words);

  // Copies of all words, in order.
  UserDictWordMap to_dict() const;
  // The dictionary as its JSON file text.
  std::string serialize() const;
  // The analyser's dictionary source of the words (user_dict_csv.h).
  Result<std::string> to_mecab_csv() const;

  // Writes the JSON file: SaveUserDict on failure, leaving an existing file as it was.
  Result<void> save(const std::string& path) const;
  // Reads the JSON file and merges its words: LoadUserDict on failure.
  Result<void> load(const std::string& path);

  // "UserDict(Inner { words: Mutex { data: {<uuid>: UserDictWord { ... }}, poisoned: false,
  // .. }, _marker: <marker> })", with the flavour's marker text; never waits for the lock.
  friend std::string debug_text(const UserDict& dict, std::string_view marker);

 private:
  mutable CoreMutex mutex_;
  UserDictWordMap words_;
};

// The file steps of save and load, for flavours that run them elsewhere.
// Replaces the file at `path` with `text` through a temporary file in its directory.
Result<void> write_user_dict_file(const std::string& path, std::string_view text);
// Reads and parses the file; touches no dictionary.
Result<UserDictWordMap> read_user_dict_file(const std::string& path);

}  // namespace quorlith
