#pragma once

// The phoneme inventory: 45 symbols with the ids the voice models receive, plus the
// silence phoneme (any text containing "sil"), which keeps its text and has pau's id.
// Phonemes fall into consonants (32) and mora tails (the 14 non-consonants).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quorlith {

// In id order: pau, then the other symbols in byte order.
enum class PhonemeCode : std::uint8_t {
  pau,
  A,
  E,
  I,
  N,
  O,
  U,
  a,
  b,
  by,
  ch,
  cl,
  d,
  dy,
  e,
  f,
  g,
  gw,
  gy,
  h,
  hy,
  i,
  j,
  k,
  kw,
  ky,
  m,
  my,
  n,
  ny,
  o,
  p,
  py,
  r,
  ry,
  s,
  sh,
  t,
  ts,
  ty,
  u,
  v,
  w,
  y,
  z,
};
inline constexpr int kPhonemeCodeCount = 45;

// The 32 consonants, ordinal 0..31.
enum class Consonant : std::uint8_t {
  b,
  by,
  ch,
  d,
  dy,
  f,
  g,
  gw,
  gy,
  h,
  hy,
  j,
  k,
  kw,
  ky,
  m,
  my,
  n,
  ny,
  p,
  py,
  r,
  ry,
  s,
  sh,
  t,
  ts,
  ty,
  v,
  w,
  y,
  z,
};
inline constexpr int kConsonantCount = 32;

// The 14 non-consonant kinds, in order.
enum class MoraTailKind : std::uint8_t { pau, sil, A, E, I, N, O, U, a, cl, e, i, o, u };
inline constexpr int kMoraTailKindCount = 14;

std::string_view phoneme_code_text(PhonemeCode code);
PhonemeCode consonant_code(Consonant consonant);
std::string_view fmt_consonant(Consonant consonant);
std::optional<Consonant> consonant_from_code(PhonemeCode code);

// A phoneme; the silence value keeps the text it was read from.
class Phoneme {
 public:
  static Phoneme of(PhonemeCode code) { return Phoneme(code, {}, false); }
  static Phoneme silence(std::string text) {
    return Phoneme(PhonemeCode::pau, std::move(text), true);
  }

  bool is_silence() const { return silence_; }
  // pau for the silence value.
  PhonemeCode code() const { return code_; }
  std::string_view text() const;

  friend bool operator==(const Phoneme&, const Phoneme&) = default;

 private:
  Phoneme(PhonemeCode code, std::string text, bool silence)
      : code_(code), sil_text_(std::move(text)), silence_(silence) {}
  PhonemeCode code_;
  std::string sil_text_;
  bool silence_;
};

// A mora's vowel-like part.
class MoraTail {
 public:
  MoraTail() = default;
  explicit MoraTail(MoraTailKind kind) : kind_(kind) {}
  static MoraTail silence(std::string text) { return MoraTail(MoraTailKind::sil, std::move(text)); }

  MoraTailKind kind() const { return kind_; }
  PhonemeCode code() const;  // pau for silence
  friend bool operator==(const MoraTail&, const MoraTail&) = default;

 private:
  MoraTail(MoraTailKind kind, std::string text) : kind_(kind), sil_text_(std::move(text)) {}
  friend std::string_view fmt_mora_tail(const MoraTail& tail);
  MoraTailKind kind_ = MoraTailKind::pau;
  std::string sil_text_;
};
std::string_view fmt_mora_tail(const MoraTail& tail);

// Any phoneme: the silence value when the text contains "sil" (case-sensitive),
// otherwise exactly one of the 45 symbols; else InvalidQuery { "音素", the text }.
Result<Phoneme> parse_phoneme(std::string_view text);
// InvalidQuery { "子音", the text, InvalidAsSuperset(the phoneme error) or IsNotConsonant }.
Result<Consonant> parse_consonant(std::string_view text);
// InvalidQuery { "非子音", the text, InvalidAsSuperset(...) or IsConsonant }.
Result<MoraTail> parse_non_consonant(std::string_view text);

std::int64_t phoneme_to_id(const Phoneme& phoneme);
// For ids 0..44 (pau for 0, never silence). Callers guarantee the range.
Phoneme phoneme_from_index(std::int64_t id);

// Expectation texts of record readers.
inline constexpr std::string_view kExpectPhoneme = "a string that represents a phoneme";
inline constexpr std::string_view kExpectConsonant = "a string that represents a consonant";
inline constexpr std::string_view kExpectNonConsonant =
    "a string that represents a non-consonant phoneme";

}  // namespace quorlith
