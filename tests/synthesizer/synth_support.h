#pragma once

// Shared pieces of the synthesizer tests: the real runtime, fixture paths, the demo
// voice, small signal measurements and the kind of a synthesis error.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/infer/runtimes/onnxruntime.h"
#include "open_jtalk/open_jtalk.h"
#include "synthesizer/common/synthesizer_shared.h"
#include "synthesizer/synthesizer.h"

namespace quorlith::testing {

// The runtime the bootstrap fetched, loaded once per process.
const Onnxruntime& real_runtime();
std::string demo_voice_path();
// An archive of build/fixtures/synth/ ("echo", "faulty").
std::string synth_fixture(const std::string& name);
// The analyzer of the system dictionary, shared by the tests of one process.
const OpenJtalk& shared_analyzer();
// A CPU synthesizer (`threads` per session) with the archives loaded in order.
Synthesizer cpu_synthesizer(const std::vector<std::string>& archives, std::uint16_t threads = 1);
std::string onnx_fixture(const std::string& name);
// The shared record of a CPU synthesizer (one thread per session) with the demo voice
// loaded; throws when the voice does not load.
std::shared_ptr<SynthesizerShared> demo_voice_shared();

// The fundamental of a voiced stretch: the shortest autocorrelation lag, between
// 60 and 600 Hz, whose peak is within 10% of the strongest (0 for silence).
double autocorrelation_pitch_hz(std::span<const float> samples, double rate = 24000.0);
double rms(std::span<const float> samples);

// 16-bit little-endian samples of a WAV's data, after its 44-byte header.
std::vector<float> wav_samples(const std::vector<std::uint8_t>& wav);
// The kind of a failed synthesis; 255, which is no kind, for one that succeeded.
ErrorKind kind_of(const Result<std::vector<std::uint8_t>>& r);

}  // namespace quorlith::testing
