#include "synthesis_by_streaming.h"

#include "core/voice_model_error.h"
#include "engine/talk/validated_audio_query.h"

namespace quorlith {

// Until the audio-feature road is wired in: the query is checked and the style
// looked up in the streaming_talk domain; a style found there is not synthesised
// yet and reads as not found by the talk lookup.
Result<std::vector<std::uint8_t>> synthesis_by_streaming(const SynthesizerShared& synth,
                                                         const AudioQuery& query, StyleId style_id,
                                                         const SynthesisOptions& options) {
  (void)options;
  QL_TRY(validate_audio_query(query));
  QL_TRY(synth.status.ids_for<StreamingTalkDomain>(style_id));
  return Error(errors::StyleNotFound{style_id, TalkDomain::kAcceptedStyleTypes.to_vector()});
}

}  // namespace quorlith
