#pragma once

// Shared pieces of the synthesizer tests: the real runtime, fixture paths and
// small signal measurements.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/infer/runtimes/onnxruntime.h"

namespace quorlith::testing {

// The runtime the bootstrap fetched, loaded once per process.
const Onnxruntime& real_runtime();
std::string demo_voice_path();
std::string onnx_fixture(const std::string& name);

// The fundamental of a voiced stretch, from the strongest autocorrelation peak
// between 60 and 600 Hz (0 for silence).
double autocorrelation_pitch_hz(std::span<const float> samples, double rate = 24000.0);
double rms(std::span<const float> samples);

// 16-bit little-endian samples of a WAV's data, after its 44-byte header.
std::vector<float> wav_samples(const std::vector<std::uint8_t>& wav);

}  // namespace quorlith::testing
