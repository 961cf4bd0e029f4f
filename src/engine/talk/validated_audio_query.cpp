/*
 * Turns a raw talk query into a validated one: the accent phrases are checked and converted, the
 * other fields carried over.
 */
#include "engine/talk/validated_audio_query.h"

#include "base/log.h"

namespace quorlith {

Result<ValidatedAudioQuery> validate_audio_query(const AudioQuery& query) {
  // A differing rate only logs a warning and is kept in the result.
  if (query.output_sampling_rate.get() != kBaseSamplingRate) {
    log::warn(kValidatedAudioQueryLogTarget,
              "`output_sampling_rate` should be `DEFAULT_SAMPLING_RATE`");
  }
  // An invalid phrase returns its error here.
  QL_TRY_ASSIGN(std::vector<ValidatedAccentPhrase> phrases, validate_query_phrases(query));
  return ValidatedAudioQuery{std::move(phrases),        query.speed_scale,
                             query.pitch_scale,         query.intonation_scale,
                             query.volume_scale,        query.pre_phoneme_length,
                             query.post_phoneme_length, query.output_sampling_rate,
                             query.output_stereo,       query.kana};
}

}  // namespace quorlith
