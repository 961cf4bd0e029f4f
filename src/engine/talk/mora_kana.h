#pragma once

// The 144 katakana moras with their phonemes, the reverse lookup by phoneme key
// ("ka" -> カ), lyric reading, and the frame count of an accent phrase.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/talk/audio_query.h"
#include "engine/talk/phoneme.h"
#include "engine/talk/talk_query_validation.h"
#include "numerics/positive_finite.h"

namespace quorlith {

// Ordinal 0 (ヴォ) to 143 (ア): descending code points, longer texts first.
enum class MoraKana : std::uint8_t {};
inline constexpr int kMoraKanaCount = 144;

std::string_view mora_kana_text(MoraKana kana);
std::optional<Consonant> mora_kana_consonant(MoraKana kana);
MoraTailKind mora_kana_vowel(MoraKana kana);
// (consonant phoneme id or -1, vowel phoneme id).
std::pair<std::int64_t, std::int64_t> mora_kana_phoneme_ids(MoraKana kana);
// Consonant symbol followed by vowel symbol: "ka", "sho", "N", "cl", "a".
std::string mora_kana_key(MoraKana kana);

// The mora whose phoneme key is `key`, or nothing.
std::optional<MoraKana> mora_kana_from_key(std::string_view key);
// The mora's text for a consonant (or none) and a vowel: devoiced vowels count as
// voiced; a pair that is no mora gives the key itself ("pau", "kcl").
std::string mora_text_from_phonemes(std::optional<std::string_view> consonant,
                                    std::string_view vowel);
// Appends `source` with hiragana U+3041..U+3094 moved to katakana (+0x60).
void hiragana_to_katakana(std::string* destination, std::string_view source);

// A note lyric: nothing when rejected; else the mora, or nothing inside for a rest
// (empty lyric).
std::optional<std::optional<MoraKana>> read_lyric(std::string_view lyric);
inline constexpr std::string_view kExpectLyric = "a string that represents zero or one mora kana";

// At 24000 Hz, 256 samples per frame.
inline constexpr float kFrameRate = 93.75f;

// Frames of one phoneme length: rint(rint(seconds * 93.75) / speed) in 32-bit floats,
// ties to even, saturated into 64 bits (NaN and negatives give 0).
std::uint64_t count_phoneme_frames(float seconds, float speed_scale);
// `total` plus the frames of each length of the phrase: per mora its consonant length
// (if any) then its vowel length; `extra_length` when given; then the pause mora's.
// Additions saturate.
std::uint64_t count_frames(std::uint64_t total, const AccentPhrase& phrase,
                           PositiveFinite speed_scale, std::optional<float> extra_length = {});
std::uint64_t count_frames(std::uint64_t total, const ValidatedAccentPhrase& phrase,
                           PositiveFinite speed_scale, std::optional<float> extra_length = {});

}  // namespace quorlith
