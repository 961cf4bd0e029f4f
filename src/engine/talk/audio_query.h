#pragma once

// The talk query records: an utterance as accent phrases of moras with lengths and
// pitch, plus utterance-wide scales and output settings. Plain values: copies are deep.
// The float fields never hold what their checks reject (numerics/); JSON reading and
// writing are in audio_query_json.h, the checks before synthesis in
// talk_query_validation.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/talk/phoneme.h"
#include "numerics/positive_finite.h"
#include "numerics/sampling_rate.h"

namespace quorlith {

struct Mora {
  std::string text;  // katakana, e.g. "キャ"; "、" for a pause
  std::optional<Consonant> consonant;
  std::optional<PositiveFinite> consonant_length;  // seconds
  MoraTail vowel;
  PositiveFinite vowel_length;  // seconds
  float pitch = 0.0f;           // finite

  friend bool operator==(const Mora&, const Mora&) = default;
};

struct AccentPhrase {
  std::vector<Mora> moras;
  // 1-based position of the accent nucleus; never 0.
  std::uint64_t accent = 1;
  std::optional<Mora> pause_mora;
  bool is_interrogative = false;

  friend bool operator==(const AccentPhrase&, const AccentPhrase&) = default;
};

struct AudioQuery {
  std::vector<AccentPhrase> accent_phrases;
  PositiveFinite speed_scale = PositiveFinite::constant(1.0f);
  float pitch_scale = 0.0f;       // finite
  float intonation_scale = 1.0f;  // finite
  PositiveFinite volume_scale = PositiveFinite::constant(1.0f);
  PositiveFinite pre_phoneme_length = PositiveFinite::constant(0.1f);
  PositiveFinite post_phoneme_length = PositiveFinite::constant(0.1f);
  SamplingRate output_sampling_rate;  // 24000
  bool output_stereo = false;
  std::optional<std::string> kana;

  friend bool operator==(const AudioQuery&, const AudioQuery&) = default;
};

}  // namespace quorlith
