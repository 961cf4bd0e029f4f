#pragma once

// Synthesizer records with streaming fixture models loaded, for the audio
// feature, rendering and streaming tests.

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "core/infer/model_bytes.h"
#include "synthesizer/common/synthesizer_shared.h"

namespace quorlith::stream_testing {

// A shared record over the real runtime, every session on the CPU with one thread.
std::shared_ptr<SynthesizerShared> new_synthesizer();

struct StreamingModel {
  std::string generator = "generate_full_intermediate_80";
  std::string renderer = "render_audio_segment";
  std::uint32_t style = 2;
  std::uint32_t inner_voice = 5;  // the speaker id the generator adds to each row
};
VoiceModelId streaming_model_id(std::uint8_t n);
// Loads the fixture models as model `n` with one "streaming_talk" style.
Result<void> load_streaming(SynthesizerShared& synthesizer, std::uint8_t n,
                            const StreamingModel& model = {});
// The same with a "talk" style served by the talk fixtures.
Result<void> load_talk(SynthesizerShared& synthesizer, std::uint8_t n, std::uint32_t style);

}  // namespace quorlith::stream_testing
