/*
 * Composes query creation and synthesis through the flavour's and_then, so one template body
 * serves both the blocking and the pooled form. The continuation takes over the finished query and
 * moves it on into synthesis, with the style and options it captured by value. The plain overloads
 * at the end are the SingleTasked instantiations.
 */
#include "synthesizer/tts.h"

#include <utility>

#include "synthesizer/query_creation.h"
#include "synthesizer/synthesis.h"

namespace quorlith {

using asyncs::BlockingThreadPool;
using asyncs::InFlavour;
using asyncs::SingleTasked;

template <class Flavour>
InFlavour<Flavour, Result<Wav>> tts(const Synthesizer& synth, std::string_view text,
                                    StyleId style_id, SynthesisOptions options) {
  // The continuation holds the shared state, not the synth reference: on the pool it may run after
  // this function has returned.
  return Flavour::and_then(create_audio_query<Flavour>(synth, text, style_id),
                           [shared = synth.shared(), style_id, options](AudioQuery query) {
                             return synthesis<Flavour>(shared, std::move(query), style_id, options);
                           });
}

template <class Flavour>
InFlavour<Flavour, Result<Wav>> tts_from_kana(std::shared_ptr<const SynthesizerShared> synth,
                                              std::string kana, StyleId style_id,
                                              SynthesisOptions options) {
  // synth is copied here, not moved, because the lambda captures it too and the two arguments may
  // be evaluated in either order.
  return Flavour::and_then(create_audio_query_from_kana<Flavour>(synth, std::move(kana), style_id),
                           [synth, style_id, options](AudioQuery query) {
                             return synthesis<Flavour>(synth, std::move(query), style_id, options);
                           });
}

// The template bodies are visible only in this source file, so a further flavour links only once
// it has its own line below.
#define QL_INSTANTIATE(Flavour)                                                               \
  template InFlavour<Flavour, Result<Wav>> tts<Flavour>(const Synthesizer&, std::string_view, \
                                                        StyleId, SynthesisOptions);           \
  template InFlavour<Flavour, Result<Wav>> tts_from_kana<Flavour>(                            \
      std::shared_ptr<const SynthesizerShared>, std::string, StyleId, SynthesisOptions);
QL_INSTANTIATE(SingleTasked)
QL_INSTANTIATE(BlockingThreadPool)
#undef QL_INSTANTIATE

Result<Wav> tts(const Synthesizer& synth, std::string_view text, StyleId style_id,
                const SynthesisOptions& options) {
  return tts<SingleTasked>(synth, text, style_id, options);
}

Result<Wav> tts_from_kana(const SynthesizerShared& synth, std::string_view kana, StyleId style_id,
                          const SynthesisOptions& options) {
  // The template wants an owned string, hence the copy of the view.
  return tts_from_kana<SingleTasked>(borrowed(synth), std::string(kana), style_id, options);
}

}  // namespace quorlith
