#include "engine/talk/user_dict/pronunciation.h"

#include <optional>
#include <string>

#include "base/utf8.h"

namespace quorlith {
namespace {

constexpr char32_t kSmallTsu = U'ッ';
constexpr char32_t kSmallWa = U'ヮ';

// Katakana from U+30A1 to U+30F4 and the prolonged sound mark, as code points; nothing
// when any character is outside that set.
std::optional<std::u32string> katakana_code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size() / 3);
  for (std::size_t i = 0; i < text.size();) {
    char32_t c;
    const std::size_t len = utf8_decode(text, i, &c);
    if (len == 0 || !((c >= U'ァ' && c <= U'ヴ') || c == U'ー')) return std::nullopt;
    out.push_back(c);
    i += len;
  }
  return out;
}

bool is_one_of(char32_t c, std::u32string_view set) {
  return set.find(c) != std::u32string_view::npos;
}

// ァ ィ ゥ ェ ォ ャ ュ ョ ヮ: never after another small kana.
constexpr std::u32string_view kSmallNine = U"ァィゥェォャュョヮ";
// The nine and ッ.
constexpr std::u32string_view kSmallTen = U"ァィゥェォャュョヮッ";

// Whether c0 c1 is one of the two-character moras.
bool is_two_character_mora(char32_t c0, char32_t c1) {
  struct Pair {
    std::u32string_view first, second;
  };
  static constexpr Pair kPairs[] = {
      {U"イ", U"ェ"},
      {U"ヴ", U"ャュョ"},
      {U"トド", U"ゥ"},
      {U"テデ", U"ィャュョ"},
      {U"デ", U"ェ"},
      {U"クグ", U"ヮ"},
      {U"キシチニヒミリギジビピ", U"ェャュョ"},
      {U"ツフヴ", U"ァ"},
      {U"ウスツフヴズ", U"ィ"},
      {U"ウツフヴ", U"ェォ"},
  };
  for (const Pair& pair : kPairs) {
    if (is_one_of(c0, pair.first) && is_one_of(c1, pair.second)) return true;
  }
  return false;
}

}  // namespace

const char* pronunciation_fault(std::string_view pronunciation) {
  std::optional<std::u32string> chars = katakana_code_points(pronunciation);
  if (!chars || chars->empty()) return "カタカナ以外の文字";
  const std::u32string& c = *chars;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (i + 1 < c.size() && is_one_of(c[i], kSmallTen)) {
      const bool small_next = is_one_of(c[i + 1], kSmallNine);
      const bool tsu_before_small = c[i] == kSmallTsu && is_one_of(c[i + 1], kSmallTen);
      if (small_next || tsu_before_small) return "捨て仮名の連続";
    }
    if (i > 0 && c[i] == kSmallWa && c[i - 1] != U'ク' && c[i - 1] != U'グ') {
      return "「くゎ」「ぐゎ」以外の「ゎ」の使用";
    }
  }
  return nullptr;
}

std::uint64_t count_moras(std::string_view pronunciation) {
  std::optional<std::u32string> chars = katakana_code_points(pronunciation);
  if (!chars) return 0;
  const std::u32string& c = *chars;
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < c.size(); ++count) {
    i += (i + 1 < c.size() && is_two_character_mora(c[i], c[i + 1])) ? 2 : 1;
  }
  return count;
}

}  // namespace quorlith
