#include "synthesizer/tts.h"

#include "synthesizer/query_creation.h"
#include "synthesizer/synthesis.h"

namespace quorlith {

Result<std::vector<std::uint8_t>> tts(const Synthesizer& synth, std::string_view text,
                                      StyleId style_id, const SynthesisOptions& options,
                                      const asyncs::CancelToken& cancel) {
  QL_TRY_ASSIGN(const AudioQuery query, create_audio_query(synth, text, style_id));
  return synthesis(*synth.shared(), query, style_id, options, cancel);
}

Result<std::vector<std::uint8_t>> tts_from_kana(const SynthesizerShared& synth,
                                                std::string_view kana, StyleId style_id,
                                                const SynthesisOptions& options,
                                                const asyncs::CancelToken& cancel) {
  QL_TRY_ASSIGN(const AudioQuery query, create_audio_query_from_kana(synth, kana, style_id));
  return synthesis(synth, query, style_id, options, cancel);
}

}  // namespace quorlith
