#pragma once

// The check every talk query passes before it is synthesised: a warning for an
// output rate other than 24000, then every accent phrase in order.
//
//   QL_TRY_ASSIGN(ValidatedAudioQuery query, validate_audio_query(raw));

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "engine/talk/audio_query.h"
#include "engine/talk/talk_query_validation.h"

namespace quorlith {

struct ValidatedAudioQuery {
  std::vector<ValidatedAccentPhrase> accent_phrases;
  PositiveFinite speed_scale = PositiveFinite::constant(1.0f);
  float pitch_scale = 0.0f;
  float intonation_scale = 1.0f;
  PositiveFinite volume_scale = PositiveFinite::constant(1.0f);
  PositiveFinite pre_phoneme_length = PositiveFinite::constant(0.1f);
  PositiveFinite post_phoneme_length = PositiveFinite::constant(0.1f);
  SamplingRate output_sampling_rate;
  bool output_stereo = false;
  std::optional<std::string> kana;
};

inline constexpr std::string_view kValidatedAudioQueryLogTarget =
    "quorlith_core::engine::talk::audio_query::validated";

// Logs "`output_sampling_rate` should be `DEFAULT_SAMPLING_RATE`" (warning) for a
// rate other than 24000; the first invalid phrase fails as InvalidQuery
// { "AudioQuery", `accent_phrases[i]` }. The query is not changed.
Result<ValidatedAudioQuery> validate_audio_query(const AudioQuery& query);

}  // namespace quorlith
