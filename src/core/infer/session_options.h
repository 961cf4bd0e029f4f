#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/infer/device.h"
#include "core/infer/device_debug.h"
#include "core/infer/domains/inference_domain_map.h"

namespace quorlith {

// The options of one operation's session.
struct InferenceSessionOptions {
  std::uint16_t cpu_num_threads = 0;  // 0: the runtime's choice
  DeviceSpec device = DeviceSpec::cpu();
  friend bool operator==(const InferenceSessionOptions&, const InferenceSessionOptions&) = default;
};

template <class D>
using DomainSessionOptions = std::array<InferenceSessionOptions, D::kOperationCount>;
// Per domain, one entry per operation in operation order.
using SessionOptionsMap = InferenceDomainMap<DomainSessionOptions>;

// The synthesizer's layout: every operation gets `cpu_num_threads`; the three
// decoders (talk Decode, streaming_talk RenderAudioSegment, frame_decode SfDecode)
// run on `decoder_device`, everything else on the CPU.
SessionOptionsMap make_session_options(std::uint16_t cpu_num_threads, DeviceSpec decoder_device);

// `InferenceSessionOptions { cpu_num_threads: 0, device: Cpu }`.
std::string debug_text(const InferenceSessionOptions& options);
// `InferenceDomainMap { talk: {PredictDuration: InferenceSessionOptions { … }, …}, … }`.
std::string debug_text(const SessionOptionsMap& map);

}  // namespace quorlith
