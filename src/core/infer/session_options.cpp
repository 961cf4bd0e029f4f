/*
 * Builds the per-operation session options and renders options as debug text.
 */
#include "core/infer/session_options.h"

namespace quorlith {

// Every visited operation first gets the same thread count and the CPU. Three decoding or
// rendering operations are then moved to decoder_device.
SessionOptionsMap make_session_options(std::uint16_t cpu_num_threads, DeviceSpec decoder_device) {
  SessionOptionsMap map;
  map.for_each([&](auto, auto& options) {
    for (InferenceSessionOptions& o : options) o = {cpu_num_threads, DeviceSpec::cpu()};
  });
  // Only the device is replaced here and below; the thread count set above stays.
  map.talk[operation_index<TalkDomain>(TalkOperation::Decode)].device = decoder_device;
  map.streaming_talk[operation_index<StreamingTalkDomain>(
                         StreamingTalkOperation::RenderAudioSegment)]
      .device = decoder_device;
  map.frame_decode[operation_index<FrameDecodeDomain>(FrameDecodeOperation::SfDecode)].device =
      decoder_device;
  return map;
}

std::string debug_text(const InferenceSessionOptions& options) {
  return "InferenceSessionOptions { cpu_num_threads: " + std::to_string(options.cpu_num_threads) +
         ", device: " + debug_text(options.device) + " }";
}

std::string debug_text(const SessionOptionsMap& map) {
  std::string text = "InferenceDomainMap { ";
  bool first_domain = true;
  map.for_each([&](auto domain, const auto& options) {
    using D = decltype(domain);
    // for_each passes no position, so this flag, which outlives the single calls, keeps the comma
    // off the first domain. The result has the form `InferenceDomainMap { key: {operation:
    // options, ...}, ... }`.
    if (!first_domain) text += ", ";
    first_domain = false;
    text += std::string(D::kKey) + ": {";
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (i != 0) text += ", ";
      text += std::string(D::kOperationNames[i]) + ": " + debug_text(options[i]);
    }
    text += "}";
  });
  return text + " }";
}

}  // namespace quorlith
