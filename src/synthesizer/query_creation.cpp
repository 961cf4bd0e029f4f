/*
 * Chains parsing, mora prediction and query building, where each step receives the value of the
 * one before and a failure ends the chain. The query functions build on the phrase functions, so
 * text and kana differ only in the first step and in where the query's `kana` comes from. Each
 * chain is written once as a template over the flavour, and the overloads without a flavour call
 * it with SingleTasked.
 */
#include "synthesizer/query_creation.h"

#include <utility>

#include "engine/talk/kana_parser.h"
#include "engine/talk/kana_writer.h"
#include "engine/talk/text_analysis.h"
#include "synthesizer/talk/phoneme_prediction.h"

namespace quorlith {

using asyncs::BlockingThreadPool;
using asyncs::InFlavour;
using asyncs::SingleTasked;

template <class Flavour>
InFlavour<Flavour, Result<AccentPhrases>> create_accent_phrases(const Synthesizer& synth,
                                                                std::string_view text,
                                                                StyleId style_id) {
  // The continuation captures the shared record instead of `synth`, so the prediction does not
  // depend on the wrapper still being there when the analysis ends.
  return Flavour::and_then(text_to_accent_phrases<Flavour>(synth.text_analyzer(), text),
                           [shared = synth.shared(), style_id](AccentPhrases phrases) {
                             return replace_mora_data<Flavour>(shared, std::move(phrases),
                                                               style_id);
                           });
}

template <class Flavour>
InFlavour<Flavour, Result<AccentPhrases>> create_accent_phrases_from_kana(
    std::shared_ptr<const SynthesizerShared> synth, std::string kana, StyleId style_id) {
  // The closure owns its string, so a job on the pool does not read the caller's memory. The
  // spelled-out return type fixes the Result that the chain carries on.
  return Flavour::and_then(Flavour::start([kana = std::move(kana)]() -> Result<AccentPhrases> {
                             return parse_kana(kana);
                           }),
                           [synth = std::move(synth), style_id](AccentPhrases phrases) {
                             // This returns a flavoured value itself, not a plain Result; with the
                             // pool flavour the prediction is therefore a further task in the
                             // chain.
                             return replace_mora_data<Flavour>(synth, std::move(phrases), style_id);
                           });
}

template <class Flavour>
InFlavour<Flavour, Result<AudioQuery>> create_audio_query(const Synthesizer& synth,
                                                          std::string_view text, StyleId style_id) {
  // The query is built after the prediction, so it starts from phrases that already have their
  // lengths and pitch.
  return Flavour::and_then(create_accent_phrases<Flavour>(synth, text, style_id),
                           [](AccentPhrases phrases) -> Result<AudioQuery> {
                             return audio_query_from_accent_phrases(std::move(phrases));
                           });
}

template <class Flavour>
InFlavour<Flavour, Result<AudioQuery>> create_audio_query_from_kana(
    std::shared_ptr<const SynthesizerShared> synth, std::string kana, StyleId style_id) {
  // Copied first because the original is moved into the phrase step, which consumes it; the last
  // step still needs the text as it was given.
  std::string given = kana;
  return Flavour::and_then(
      create_accent_phrases_from_kana<Flavour>(std::move(synth), std::move(kana), style_id),
      [given = std::move(given)](AccentPhrases phrases) mutable -> Result<AudioQuery> {
        // The given text is put on the finished query last, so it is what the caller finds there.
        // The lambda is mutable so that the text can be moved out of the capture.
        return audio_query_with_kana(audio_query_from_accent_phrases(std::move(phrases)),
                                     std::move(given));
      });
}

// The template bodies are visible only in this source file, so each flavour used elsewhere must be
// instantiated here, or its callers fail to link. A new flavour needs one more line below.
#define QL_INSTANTIATE(Flavour)                                                                \
  template InFlavour<Flavour, Result<AccentPhrases>> create_accent_phrases<Flavour>(           \
      const Synthesizer&, std::string_view, StyleId);                                          \
  template InFlavour<Flavour, Result<AccentPhrases>> create_accent_phrases_from_kana<Flavour>( \
      std::shared_ptr<const SynthesizerShared>, std::string, StyleId);                         \
  template InFlavour<Flavour, Result<AudioQuery>> create_audio_query<Flavour>(                 \
      const Synthesizer&, std::string_view, StyleId);                                          \
  template InFlavour<Flavour, Result<AudioQuery>> create_audio_query_from_kana<Flavour>(       \
      std::shared_ptr<const SynthesizerShared>, std::string, StyleId);
QL_INSTANTIATE(SingleTasked)
QL_INSTANTIATE(BlockingThreadPool)
#undef QL_INSTANTIATE

Result<AccentPhrases> create_accent_phrases(const Synthesizer& synth, std::string_view text,
                                            StyleId style_id) {
  // The explicit argument selects the template; without it this overload would call itself.
  return create_accent_phrases<SingleTasked>(synth, text, style_id);
}

Result<AccentPhrases> create_accent_phrases_from_kana(const SynthesizerShared& synth,
                                                      std::string_view kana, StyleId style_id) {
  // Lending the record is sound only because SingleTasked finishes before this returns. With the
  // pool flavour the job could outlive `synth`.
  return create_accent_phrases_from_kana<SingleTasked>(borrowed(synth), std::string(kana),
                                                       style_id);
}

Result<AudioQuery> create_audio_query(const Synthesizer& synth, std::string_view text,
                                      StyleId style_id) {
  return create_audio_query<SingleTasked>(synth, text, style_id);
}

Result<AudioQuery> create_audio_query_from_kana(const SynthesizerShared& synth,
                                                std::string_view kana, StyleId style_id) {
  return create_audio_query_from_kana<SingleTasked>(borrowed(synth), std::string(kana), style_id);
}

}  // namespace quorlith
