/*
 * Gives the synthesizer tests their costly shared objects, ready-loaded synthesizers and simple
 * measurements on the audio they produce. The runtime and the analyzer are created on first use
 * and kept for the whole process, and both synthesizer builders draw on them. Setup failures are
 * thrown as exceptions, so a test body gets either a usable object or a stop.
 */
#include "synthesizer/synth_support.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/voice_model_file.h"
#include "support/paths.h"
#include "synthesizer/load_into_synthesizer.h"

namespace quorlith::testing {

const Onnxruntime& real_runtime() {
  // If the initializer throws, the static stays uninitialized and the next call tries again.
  static const Onnxruntime* rt = [] {
    auto loaded = load_runtime_once(onnxruntime_path());
    if (!loaded) throw std::runtime_error(loaded.error().message());
    return *loaded;
  }();
  return *rt;
}

std::string demo_voice_path() {
  return fixture_dir() + "/demo.qlm";
}

std::string synth_fixture(const std::string& name) {
  return fixture_dir() + "/synth/" + name + ".qlm";
}

const OpenJtalk& shared_analyzer() {
  static const OpenJtalk analyzer = [] {
    auto created = OpenJtalk::create(dict_dir());
    if (!created) throw std::runtime_error(created.error().message());
    return *created;
  }();
  return analyzer;
}

Synthesizer cpu_synthesizer(const std::vector<std::string>& archives, std::uint16_t threads) {
  auto synth =
      Synthesizer::create(real_runtime(), shared_analyzer(), {AccelerationMode::Cpu, threads});
  if (!synth) throw std::runtime_error(synth.error().message());
  for (const std::string& path : archives) {
    auto file = VoiceModelFile::open(path);
    if (!file) throw std::runtime_error(file.error().message());
    auto loaded = synth->load_voice_model(**file, OnExistingVoiceModelId::Error);
    if (!loaded) throw std::runtime_error(loaded.error().message());
  }
  // `*synth` is an lvalue, so the synthesizer has to be moved out of the result explicitly.
  return std::move(*synth);
}

std::string onnx_fixture(const std::string& name) {
  return fixture_dir() + "/onnx/" + name + ".onnx";
}

std::shared_ptr<SynthesizerShared> demo_voice_shared() {
  auto shared = std::make_shared<SynthesizerShared>(
      real_runtime(), make_session_options(1, DeviceSpec::cpu()), false);
  auto file = VoiceModelFile::open(demo_voice_path());
  if (!file) throw std::runtime_error(file.error().message());
  auto loaded = load_voice_model_body(shared, **file, OnExistingVoiceModelId::Error);
  if (!loaded) throw std::runtime_error(loaded.error().message());
  return shared;
}

double autocorrelation_pitch_hz(std::span<const float> samples, double rate) {
  // At 24000 Hz the lags run from 40 to 400 samples, and a stretch of 800 samples or fewer gives
  // 0.
  const auto lag_min = static_cast<std::size_t>(rate / 600.0);
  const auto lag_max = static_cast<std::size_t>(rate / 60.0);
  if (samples.size() <= lag_max * 2) return 0.0;
  double energy = 0.0;
  for (float x : samples) energy += double{x} * x;
  if (energy <= 0.0) return 0.0;
  const auto at = [&](std::size_t lag) {
    double sum = 0.0;
    for (std::size_t i = 0; i + lag < samples.size(); ++i)
      sum += double{samples[i]} * samples[i + lag];
    // Dividing by the number of overlapping pairs keeps long lags, which have fewer of them,
    // comparable with short ones.
    return sum / static_cast<double>(samples.size() - lag);
  };
  std::vector<double> r(lag_max + 2);
  double best = 0.0;
  // One extra lag on each side gives the peak test and the parabola their neighbours; `best`
  // ignores both.
  for (std::size_t lag = lag_min - 1; lag <= lag_max + 1; ++lag) {
    r[lag] = at(lag);
    if (lag >= lag_min && lag <= lag_max) best = std::max(best, r[lag]);
  }
  if (best <= 0.0) return 0.0;
  // The shortest lag whose peak comes close to the strongest: multiples of the
  // period peak about as high, and an uneven loudness can tip them above it.
  std::size_t peak = 0;
  for (std::size_t lag = lag_min; lag <= lag_max && peak == 0; ++lag) {
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) peak = lag;
  }
  // The correlation can be strongest at the edge of the range without having a local peak there.
  if (peak == 0) return 0.0;
  // Parabolic refinement around the peak.
  const double a = r[peak - 1], b = r[peak], c = r[peak + 1];
  const double denominator = a - 2 * b + c;
  // For neighbours 0.8 and 0.9 around 1.0 the shift is 0.5 × -0.1 / -0.3, about 0.17 of a lag
  // towards the higher one. Three equal values leave it at 0.
  const double shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
  return rate / (static_cast<double>(peak) + shift);
}

double rms(std::span<const float> samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (float x : samples) sum += double{x} * x;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

std::vector<float> wav_samples(const std::vector<std::uint8_t>& wav) {
  std::vector<float> out;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
    // The cast restores the sign: bytes FF FF make 65535, which becomes -1.
    const auto v = static_cast<std::int16_t>(wav[i] | (wav[i + 1] << 8));
    out.push_back(static_cast<float>(v) / 32767.0f);
  }
  return out;
}

ErrorKind kind_of(const Result<std::vector<std::uint8_t>>& r) {
  return r ? static_cast<ErrorKind>(255) : r.error().kind();
}

}  // namespace quorlith::testing
