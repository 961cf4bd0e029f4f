/*
 * Turns a frame query into WAV bytes in three steps: preparation, decoder run, encoding. The
 * preparation is the only step that reads the registry; it hands on a session cell, the tensors
 * and the PCM options, so the later steps need neither the query nor the shared record. A missing
 * cell marks the empty query and leads straight to the encoding of an empty wave.
 */
#include "synthesizer/song/frame_synthesis.h"

#include <utility>

#include "core/adjust/decoder_padding.h"
#include "core/adjust/output_checks.h"
#include "core/infer/infer_error.h"
#include "core/infer/operation_io.h"
#include "core/infer/run_operation.h"
#include "engine/song/frame_query_warnings.h"
#include "engine/song/song_interpretation.h"
#include "engine/wav.h"

namespace quorlith {
namespace {

using asyncs::BlockingThreadPool;
using asyncs::InFlavour;
using asyncs::SingleTasked;
using Wav = Result<std::vector<std::uint8_t>>;

// Attached to a decoder failure when `lengths_differ` is set; it names the unequal lengths as the
// probable cause.
constexpr const char* kLengthMismatchNote =
    "おそらく`f0`または`volume`の長さが、`frame_length`の合計値と異なるためです";

// What is left of a frame synthesis once its inputs are built: the decoder run (none
// for an empty query) and how its wave becomes WAV bytes.
struct PreparedFrameSynthesis {
  SharedSessionCell cell;  // none for an empty query
  // May hold a cause instead of tensors: a failure to build them does not end the preparation but
  // travels on to run_operation.
  CauseOr<NamedInputs> inputs{NamedInputs{}};
  bool lengths_differ = false;
  PcmOptions pcm;
};

// The warnings, the decoder inputs, the style and the decoder session.
Result<PreparedFrameSynthesis> prepare(const Status& status, const FrameAudioQuery& query,
                                       StyleId style_id) {
  warn_if_non_default_sampling_rate(query);
  warn_f0_length_mismatch(query);
  warn_volume_length_mismatch(query);

  PreparedFrameSynthesis prepared;
  prepared.pcm = {query.volume_scale.get(), query.output_sampling_rate.get(), query.output_stereo};
  SfDecodeInputs inputs = frame_audio_query_to_sf_decode_inputs(query);
  // Taken before the vectors are moved into tensors below. With 10 phoneme frames, 10 volumes and
  // 9 f0 values, `lengths_differ` becomes true, yet the decoder is still tried.
  const std::size_t frames = inputs.frame_phonemes.size();
  prepared.lengths_differ = inputs.f0.size() != frames || inputs.volume.size() != frames;
  // All three must be empty. A query without phoneme frames but with f0 values goes on to the
  // decoder, with its lengths marked as different.
  if (inputs.frame_phonemes.empty() && inputs.f0.empty() && inputs.volume.empty()) {
    // Called for its error alone, so that an unknown style fails even when there is nothing to
    // decode.
    QL_TRY(status.ids_for<FrameDecodeDomain>(style_id));
    return prepared;
  }

  QL_TRY_ASSIGN(ServingSession serving,
                status.session_for<FrameDecodeDomain>(style_id, FrameDecodeOperation::SfDecode));
  prepared.cell = std::move(serving.cell);
  prepared.inputs =
      make_sf_decode_inputs({add_batch_axis(ArrayI64::vector(std::move(inputs.frame_phonemes))),
                             add_batch_axis(ArrayF32::vector(std::move(inputs.f0))),
                             add_batch_axis(ArrayF32::vector(std::move(inputs.volume))),
                             make_speaker_id(serving.inner_voice_id.value)});
  return prepared;
}

// Handed to run_operation as the check of the output, so a wave of the wrong shape fails there,
// before any encoding.
Result<std::vector<float>> decoded_wave(ArrayF32 wav) {
  QL_TRY_ASSIGN(ArrayF32 squeezed, squeeze_trailing_axis(std::move(wav)));
  return array_into_vec(std::move(squeezed));
}

}  // namespace

template <class Flavour>
InFlavour<Flavour, Wav> frame_synthesis(std::shared_ptr<const SynthesizerShared> shared,
                                        FrameAudioQuery query, StyleId style_id, bool cancellable) {
  return Flavour::and_then(
      Flavour::start([shared = std::move(shared), query = std::move(query), style_id] {
        return prepare(shared->status, query, style_id);
      }),
      [cancellable](PreparedFrameSynthesis prepared) -> InFlavour<Flavour, Wav> {
        // Copied out so that the encoding step can capture the options by value, apart from the
        // members moved into the run.
        const PcmOptions pcm = prepared.pcm;
        // `ready` wraps the finished result in the flavour's own type, which both branches must
        // return.
        if (!prepared.cell) return Flavour::ready(wav_from_wave({}, pcm));
        // The note is a pointer to a string literal, so it stays valid however long a pool task
        // runs.
        const RunSettings settings{cancellable,
                                   prepared.lengths_differ ? kLengthMismatchNote : nullptr};
        return Flavour::and_then(
            run_operation<Flavour>(std::move(prepared.cell), std::move(prepared.inputs), settings,
                                   convert_sf_decode_output, decoded_wave),
            [pcm](std::vector<float> wave) { return wav_from_wave(wave, pcm); });
      });
}

// The template is defined in this source file only, so callers can link just the flavours
// instantiated here.
template InFlavour<SingleTasked, Wav> frame_synthesis<SingleTasked>(
    std::shared_ptr<const SynthesizerShared>, FrameAudioQuery, StyleId, bool);
template InFlavour<BlockingThreadPool, Wav> frame_synthesis<BlockingThreadPool>(
    std::shared_ptr<const SynthesizerShared>, FrameAudioQuery, StyleId, bool);

Wav frame_synthesis(const SynthesizerShared& shared, const FrameAudioQuery& query,
                    StyleId style_id) {
  // The template takes the query by value, so this copies it; the record is only lent, which holds
  // because SingleTasked ends before the return.
  return frame_synthesis<SingleTasked>(borrowed(shared), query, style_id);
}

}  // namespace quorlith
