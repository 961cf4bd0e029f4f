#pragma once

// The synthesizer: the runtime, one text analyzer and the registry of the voice
// models loaded into it, with the device of its decoders decided once at
// construction.
//
//   QL_TRY_ASSIGN(Synthesizer synth, Synthesizer::create(rt, analyzer, {AccelerationMode::Cpu}));
//   QL_TRY(synth.load_voice_model(*file, OnExistingVoiceModelId::Error));
//   QL_TRY_ASSIGN(auto wav, tts(synth, "こんにちは", StyleId{0}, {}));   (tts.h)
//
// Operations that do not analyse text take only the shared record
// (`synth.shared()`), which a running operation keeps alive on its own.
// Thread-safe: every member may be called from any thread at any time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ids.h"
#include "base/result.h"
#include "core/infer/runtimes/onnxruntime.h"
#include "core/metas.h"
#include "core/status/loaded_models.h"
#include "core/voice_model_file.h"
#include "open_jtalk/open_jtalk.h"
#include "synthesizer/acceleration_mode.h"
#include "synthesizer/common/synthesizer_shared.h"

namespace quorlith {

struct SynthesizerOptions {
  AccelerationMode acceleration_mode = AccelerationMode::Auto;
  std::uint16_t cpu_num_threads = 0;  // 0: the runtime's own default
};

class Synthesizer {
 public:
  // Lists the graphics adapters in the log, chooses the device by the mode
  // (device_choice.h), logs "<device>を利用します" and creates the empty registry
  // with the session options of that device: the three decoders on it, every
  // other operation on the CPU, all with `cpu_num_threads`.
  static Result<Synthesizer> create(const Onnxruntime& rt, OpenJtalk text_analyzer,
                                    SynthesizerOptions options);

  const std::shared_ptr<SynthesizerShared>& shared() const { return shared_; }
  const Status& status() const { return shared_->status; }
  const OpenJtalk& text_analyzer() const { return text_analyzer_; }
  const Onnxruntime& onnxruntime() const { return shared_->status.rt(); }
  bool is_gpu_mode() const { return shared_->use_gpu; }

  std::vector<CharacterMeta> metas() const { return status().collect_loaded_metas(); }
  // The blocking load; see load_into_synthesizer.h for the worker-pool one.
  Result<void> load_voice_model(const VoiceModelFile& model,
                                OnExistingVoiceModelId on_existing) const;
  Result<void> unload_voice_model(VoiceModelId id) const;
  bool is_loaded_voice_model(VoiceModelId id) const;

  // `Synthesizer { status: …, text_analyzer: …, use_gpu: false }`.
  friend std::string debug_text(const Synthesizer& synthesizer);

 private:
  Synthesizer(std::shared_ptr<SynthesizerShared> shared, OpenJtalk text_analyzer)
      : shared_(std::move(shared)), text_analyzer_(std::move(text_analyzer)) {}

  std::shared_ptr<SynthesizerShared> shared_;
  OpenJtalk text_analyzer_;
};

}  // namespace quorlith
