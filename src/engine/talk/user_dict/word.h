#pragma once

// A user dictionary word: one extra entry for the morphological analyser.
//
//   QL_TRY_ASSIGN(UserDictWord word,
//                 new_user_dict_word("テスト", "テスト", 1, UserDictWordType::CommonNoun,
//                                    *UserDictWordPriority::of(5)));
//   word_to_mecab_csv_line(word);  // "テスト,1345,1345,5746,名詞,一般,*,*,*,*,*,テスト,..."

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/talk/user_dict/word_type.h"

namespace quorlith {

// 0 to 10; higher means preferred.
class UserDictWordPriority {
 public:
  static constexpr std::uint8_t kMax = 10;
  static constexpr std::optional<UserDictWordPriority> of(std::uint64_t value) {
    if (value > kMax) return std::nullopt;
    return UserDictWordPriority(static_cast<std::uint8_t>(value));
  }
  constexpr std::uint8_t value() const { return value_; }
  friend constexpr bool operator==(UserDictWordPriority, UserDictWordPriority) = default;

 private:
  constexpr explicit UserDictWordPriority(std::uint8_t value) : value_(value) {}
  std::uint8_t value_;
};

struct UserDictWord {
  std::string surface;        // always in full-width form
  std::string pronunciation;  // katakana, as given
  std::uint64_t accent_type;  // 0 to mora_count
  std::uint64_t mora_count;   // computed from the pronunciation
  UserDictWordType word_type;
  UserDictWordPriority priority;

  friend bool operator==(const UserDictWord&, const UserDictWord&) = default;
};

// Validates the pronunciation and the accent type, and stores the surface in full-width
// form. Fails with InvalidWord (InvalidPronunciation or InvalidAccentType).
Result<UserDictWord> new_user_dict_word(std::string_view surface, std::string pronunciation,
                                        std::uint64_t accent_type, UserDictWordType word_type,
                                        UserDictWordPriority priority);

// The analyser's dictionary source line of the word, without a line end:
// "{surface},{id},{id},{cost},{pos},{d1},{d2},{d3},*,*,*,{pron},{pron},{accent}/{moras},*".
std::string word_to_mecab_csv_line(const UserDictWord& word);

// "UserDictWord { surface: "...", pronunciation: "...", accent_type: 1, word_type: CommonNoun,
// priority: UserDictWordPriority(5), mora_count: 3 }"
std::string debug_text(const UserDictWord& word);

}  // namespace quorlith
