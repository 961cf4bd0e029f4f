/*
 * Loads the shared runtime, names fixture files and measures audio samples. The pitch is estimated
 * by trying a range of lags, keeping the one with the strongest autocorrelation and refining it
 * between neighbouring lags.
 */
#include "synth_support.h"

#include <cmath>
#include <stdexcept>

#include "support/paths.h"

namespace quorlith::testing {

const Onnxruntime& real_runtime() {
  // The static is initialised once, even with several threads; if loading throws, the next call
  // tries again.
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

std::string onnx_fixture(const std::string& name) {
  return fixture_dir() + "/onnx/" + name + ".onnx";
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
  double best = 0.0;
  std::size_t best_lag = 0;
  for (std::size_t lag = lag_min; lag <= lag_max; ++lag) {
    double sum = 0.0;
    for (std::size_t i = 0; i + lag < samples.size(); ++i)
      sum += double{samples[i]} * samples[i + lag];
    // Dividing by the number of products keeps long lags, which have fewer of them, comparable
    // with short ones.
    sum /= static_cast<double>(samples.size() - lag);
    if (sum > best) {
      best = sum;
      best_lag = lag;
    }
  }
  if (best_lag == 0) return 0.0;
  // Parabolic refinement around the peak.
  auto at = [&](std::size_t lag) {
    double sum = 0.0;
    for (std::size_t i = 0; i + lag < samples.size(); ++i)
      sum += double{samples[i]} * samples[i + lag];
    return sum / static_cast<double>(samples.size() - lag);
  };
  const double a = at(best_lag - 1), b = at(best_lag), c = at(best_lag + 1);
  const double denominator = a - 2 * b + c;
  // The vertex of the parabola through the three points: a = 1, b = 3, c = 2 gives -0.5 / -3, a
  // shift of about 0.17 towards c.
  const double shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
  return rate / (static_cast<double>(best_lag) + shift);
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

}  // namespace quorlith::testing
