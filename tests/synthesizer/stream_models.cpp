/*
 * Builds in-memory voice models out of ONNX fixture files and puts them straight into a
 * synthesizer's status, with no archive involved. Both loaders read their model bytes, pair them
 * with a one-style header and insert the two under an id derived from `n`. A caller first makes
 * the shared record, then loads into it, using a different `n` for each model.
 */
#include "synthesizer/stream_models.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/infer/runtimes/onnxruntime.h"
#include "core/infer/session_options.h"
#include "support/paths.h"

namespace quorlith::stream_testing {
namespace {

ModelBytes fixture(const std::string& name) {
  std::ifstream in(testing::fixture_dir() + "/onnx/" + name + ".onnx", std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  return {ModelFormat::Onnx, std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                                       std::istreambuf_iterator<char>())};
}

// `n` goes into both the model id and the speaker name, so models loaded under different numbers
// share neither.
SharedLoadedModelHeader header(std::uint8_t n, std::uint32_t style, StyleType type) {
  CharacterMeta character{"c",
                          {StyleMeta{StyleId{style}, "s", type, std::nullopt}},
                          {"0.1.0"},
                          "speaker-" + std::to_string(n),
                          std::nullopt};
  return std::make_shared<const LoadedModelHeader>(
      LoadedModelHeader{streaming_model_id(n), "model.qlm", {std::move(character)}});
}

}  // namespace

std::shared_ptr<SynthesizerShared> new_synthesizer() {
  auto rt = load_runtime_once(testing::onnxruntime_path());
  if (!rt) throw std::runtime_error("could not load the runtime: " + rt.error().message());
  return std::make_shared<SynthesizerShared>(**rt, make_session_options(1, DeviceSpec::cpu()),
                                             false);
}

VoiceModelId streaming_model_id(std::uint8_t n) {
  std::array<std::uint8_t, 16> bytes{};
  // Only the last byte varies: `n` = 7 gives 5e, fourteen zero bytes, then 07.
  bytes[0] = 0x5e;
  bytes[15] = n;
  return VoiceModelId{Uuid(bytes)};
}

Result<void> load_streaming(SynthesizerShared& synthesizer, std::uint8_t n,
                            const StreamingModel& model) {
  DomainModelBytes<StreamingTalkDomain> domain;
  // The models stand in operation order: duration, intonation, full intermediate, audio segment.
  domain.models = {fixture("predict_duration"), fixture("predict_intonation"),
                   fixture(model.generator), fixture(model.renderer)};
  // With the defaults, style 2 maps to inner voice 5, so a test can tell the two ids apart.
  domain.style_id_to_inner_voice_id = std::make_shared<const StyleIdToInnerVoiceId>(
      StyleIdToInnerVoiceId{{StyleId{model.style}, InnerVoiceId{model.inner_voice}}});
  VoiceModelBytes bytes;
  bytes.streaming_talk = std::move(domain);
  // A second load with the same `n` comes back as an error instead of replacing the first model.
  return synthesizer.status.insert_loaded_model(header(n, model.style, StyleType::StreamingTalk),
                                                bytes, OnExistingVoiceModelId::Error);
}

Result<void> load_talk(SynthesizerShared& synthesizer, std::uint8_t n, std::uint32_t style) {
  DomainModelBytes<TalkDomain> domain;
  domain.models = {fixture("predict_duration"), fixture("predict_intonation"), fixture("decode")};
  domain.style_id_to_inner_voice_id = std::make_shared<const StyleIdToInnerVoiceId>();
  VoiceModelBytes bytes;
  bytes.talk = std::move(domain);
  return synthesizer.status.insert_loaded_model(header(n, style, StyleType::Talk), bytes,
                                                OnExistingVoiceModelId::Error);
}

}  // namespace quorlith::stream_testing
