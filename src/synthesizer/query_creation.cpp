#include "synthesizer/query_creation.h"

#include <string>
#include <utility>

#include "engine/talk/kana_parser.h"
#include "engine/talk/kana_writer.h"
#include "engine/talk/text_analysis.h"
#include "synthesizer/talk/phoneme_prediction.h"

namespace quorlith {

Result<std::vector<AccentPhrase>> create_accent_phrases(const Synthesizer& synth,
                                                        std::string_view text, StyleId style_id) {
  QL_TRY_ASSIGN(const std::vector<AccentPhrase> phrases,
                text_to_accent_phrases(synth.text_analyzer(), text));
  return replace_mora_data(*synth.shared(), phrases, style_id);
}

Result<std::vector<AccentPhrase>> create_accent_phrases_from_kana(const SynthesizerShared& synth,
                                                                  std::string_view kana,
                                                                  StyleId style_id) {
  QL_TRY_ASSIGN(const std::vector<AccentPhrase> phrases, parse_kana(kana));
  return replace_mora_data(synth, phrases, style_id);
}

Result<AudioQuery> create_audio_query(const Synthesizer& synth, std::string_view text,
                                      StyleId style_id) {
  QL_TRY_ASSIGN(std::vector<AccentPhrase> phrases, create_accent_phrases(synth, text, style_id));
  return audio_query_from_accent_phrases(std::move(phrases));
}

Result<AudioQuery> create_audio_query_from_kana(const SynthesizerShared& synth,
                                                std::string_view kana, StyleId style_id) {
  QL_TRY_ASSIGN(std::vector<AccentPhrase> phrases,
                create_accent_phrases_from_kana(synth, kana, style_id));
  return audio_query_with_kana(audio_query_from_accent_phrases(std::move(phrases)),
                               std::string(kana));
}

}  // namespace quorlith
