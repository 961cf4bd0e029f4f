/*
 * Reads kana notation into accent phrases. parse_kana splits the text into characters and cuts
 * them at "/" and "、"; parse_phrase turns each piece into moras by looking up the longest known
 * match in a table built on first use. A phrase needs exactly one accent mark, after at least one
 * mora, and may end in a question mark. The first fault ends the parse with an error, and the
 * phrases read before it are dropped.
 */
#include "engine/talk/kana_parser.h"

#include <string>
#include <unordered_map>

#include "engine/talk/mora_kana.h"
#include "engine/talk/new_mora.h"
#include "engine/talk/talk_error.h"

namespace quorlith {
namespace {

constexpr std::string_view kAccentMark = "'";
constexpr std::string_view kDevoicedMark = "_";
constexpr std::string_view kInterrogativeMark = "？";
constexpr std::string_view kPauseSeparator = "、";
constexpr std::string_view kSeparator = "/";
constexpr int kStepLimit = 300;
// The longest key is "_" and two kana.
constexpr std::size_t kLongestKeyChars = 3;

using KanaMoraMap = std::unordered_map<std::string, Mora>;

// The devoiced form of a, i, u, e and o.
std::optional<MoraTailKind> devoiced(MoraTailKind vowel) {
  switch (vowel) {
    case MoraTailKind::a:
      return MoraTailKind::A;
    case MoraTailKind::i:
      return MoraTailKind::I;
    case MoraTailKind::u:
      return MoraTailKind::U;
    case MoraTailKind::e:
      return MoraTailKind::E;
    case MoraTailKind::o:
      return MoraTailKind::O;
    // Other kinds have no devoiced form, so kana_mora_map adds no "_" key for them and such a text
    // is refused as unknown.
    default:
      return std::nullopt;
  }
}

const KanaMoraMap& kana_mora_map() {
  static const KanaMoraMap map = [] {
    KanaMoraMap m;
    // Each kana adds at most two entries, plain and devoiced, so the map need not rehash while it
    // fills.
    m.reserve(2 * kMoraKanaCount);
    for (int i = 0; i < kMoraKanaCount; ++i) {
      auto kana = static_cast<MoraKana>(i);
      std::string text(mora_kana_text(kana));
      MoraTailKind vowel = mora_kana_vowel(kana);
      Mora mora = new_mora(text, mora_kana_consonant(kana), MoraTail(vowel));
      if (auto silent_vowel = devoiced(vowel)) {
        // The copy keeps the plain text: "_" is part of the key only, not of the mora's text. It
        // must be made before mora and text are moved from below.
        Mora silent = mora;
        silent.vowel = MoraTail(*silent_vowel);
        m.emplace(std::string(kDevoicedMark) + text, std::move(silent));
      }
      m.emplace(std::move(text), std::move(mora));
    }
    return m;
  }();
  return map;
}

// The characters of a text, each as its bytes. A byte that does not start a
// well-formed sequence stands alone.
std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> chars;
  chars.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // The top bits of the lead byte give the length: "ア" is E3 82 A2, and E3 >> 4 is E, so three
    // bytes form one character. The views point into text, which must outlive them.
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 1;
    // Must precede the loop below, which would otherwise read past the end on a sequence cut
    // short.
    if (i + n > text.size()) n = 1;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        n = 1;
        break;
      }
    }
    chars.push_back(text.substr(i, n));
    i += n;
  }
  return chars;
}

std::string join(const std::vector<std::string_view>& chars, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t k = from; k < to; ++k) s += chars[k];
  return s;
}

Error parse_error(std::string text) {
  return errors::ParseKana{KanaParseError(std::move(text))};
}

// One phrase, without its separator.
Result<AccentPhrase> parse_phrase(std::vector<std::string_view> chars, bool with_pause) {
  bool is_interrogative = false;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    if (chars[k] != kInterrogativeMark) continue;
    if (k + 1 != chars.size()) {
      return parse_error("interrogative mark cannot be set at not end of accent phrase: " +
                         join(chars, 0, chars.size()));
    }
    // Removed before the moras are read, as the mark is no table key. Error texts built from here
    // on lack it as well.
    chars.pop_back();
    is_interrogative = true;
    break;
  }
  auto phrase_text = [&] { return join(chars, 0, chars.size()); };

  std::vector<Mora> moras;
  std::optional<std::size_t> accent;
  int steps = 0;
  for (std::size_t i = 0; i < chars.size();) {
    ++steps;
    if (chars[i] == kAccentMark) {
      if (i == 0)
        return parse_error("accent cannot be set at beginning of accent phrase: " + phrase_text());
      if (accent)
        return parse_error("second accent cannot be set at an accent phrase: " + phrase_text());
      if (moras.empty()) internal_error("`index != 0`, so at least one mora should exist");
      // The accent is the number of moras so far, which makes it 1-based: in "キャ'ア" the mark
      // follows one mora, so the accent is 1.
      accent = moras.size();
      ++i;
      continue;
    }
    // Longest match up to the next accent mark. Keys are at most three characters,
    // so longer candidates never match.
    std::size_t end = i;
    while (end < chars.size() && chars[end] != kAccentMark && end - i < kLongestKeyChars) ++end;
    const Mora* match = nullptr;
    std::size_t length = 0;
    // Tries the longest candidate first, so "キャ" is taken as one mora rather than stopping at "キ".
    for (std::size_t to = end; to > i; --to) {
      auto found = kana_mora_map().find(join(chars, i, to));
      if (found != kana_mora_map().end()) {
        match = &found->second;
        length = to - i;
        break;
      }
    }
    if (!match) return parse_error("unknown text in accent phrase: " + phrase_text());
    moras.push_back(*match);
    i += length;
    // Each pass moves i forward, so in effect this caps the phrase length. Accent marks count as
    // steps too: 299 moras and a mark make 300 steps and pass.
    if (steps > kStepLimit) return parse_error("detected infinity loop!");
  }
  if (!accent) return parse_error("accent not found in accent phrase: " + phrase_text());

  AccentPhrase phrase;
  phrase.moras = std::move(moras);
  phrase.accent = *accent;
  if (with_pause) phrase.pause_mora = pause_mora();
  phrase.is_interrogative = is_interrogative;
  return phrase;
}

}  // namespace

Result<std::vector<AccentPhrase>> parse_kana(std::string_view text) {
  std::vector<AccentPhrase> phrases;
  if (text.empty()) return phrases;
  std::vector<std::string_view> chars = characters(text);
  // The explicit length is needed, since a view built from the literal alone would stop at the NUL
  // and be empty.
  chars.push_back(std::string_view("\0", 1));  // ends the last phrase
  std::vector<std::string_view> buffer;
  for (std::string_view c : chars) {
    bool with_pause = c == kPauseSeparator;
    if (!with_pause && c != kSeparator && c != std::string_view("\0", 1)) {
      buffer.push_back(c);
      continue;
    }
    // Catches doubled, leading and trailing separators: "ア'/" fails at position 1, the count of
    // phrases already finished.
    if (buffer.empty()) {
      return parse_error("accent phrase at position of " + std::to_string(phrases.size()) +
                         " is empty");
    }
    QL_TRY_ASSIGN(AccentPhrase phrase, parse_phrase(std::move(buffer), with_pause));
    phrases.push_back(std::move(phrase));
    // A moved-from vector has unspecified contents, so it is cleared before the next phrase is
    // collected.
    buffer.clear();
  }
  return phrases;
}

}  // namespace quorlith
