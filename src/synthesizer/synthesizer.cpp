/*
 * Builds the synthesizer and forwards model loading, unloading and lookup to the registry in its
 * shared record. The device is settled in create, before the record exists, and its session
 * options are fixed there. The forwarding methods are const because they change the registry
 * behind shared_, not the pointer, so copies of that pointer see the same loaded models.
 */
#include "synthesizer/synthesizer.h"

#include "base/log.h"
#include "core/infer/runtimes/devices.h"
#include "core/infer/session_options.h"
#include "synthesizer/device_choice.h"
#include "synthesizer/load_into_synthesizer.h"

namespace quorlith {

Result<Synthesizer> Synthesizer::create(const Onnxruntime& rt, OpenJtalk text_analyzer,
                                        SynthesizerOptions options) {
  log_detected_gpus(kSynthesizerLogTarget);
  QL_TRY_ASSIGN(const DeviceSpec device, choose_device(rt, options.acceleration_mode));
  log::info(kSynthesizerLogTarget, std::string(display_device(device)) + "を利用します");
  // The last argument becomes the GPU flag: any device other than the CPU sets it.
  auto shared = std::make_shared<SynthesizerShared>(
      rt, make_session_options(options.cpu_num_threads, device), device != DeviceSpec::cpu());
  return Synthesizer(std::move(shared), std::move(text_analyzer));
}

Result<void> Synthesizer::load_voice_model(const VoiceModelFile& model,
                                           OnExistingVoiceModelId on_existing) const {
  return load_voice_model_body(shared_, model, on_existing);
}

Result<void> Synthesizer::unload_voice_model(VoiceModelId id) const {
  return shared_->status.remove_loaded_model(id);
}

bool Synthesizer::is_loaded_voice_model(VoiceModelId id) const {
  return shared_->status.is_loaded_model(id);
}

std::string debug_text(const Synthesizer& synthesizer) {
  return "Synthesizer { status: " + debug_text(synthesizer.shared_->status) +
         ", text_analyzer: " + debug_text(synthesizer.text_analyzer_) +
         ", use_gpu: " + (synthesizer.shared_->use_gpu ? "true" : "false") + " }";
}

}  // namespace quorlith
