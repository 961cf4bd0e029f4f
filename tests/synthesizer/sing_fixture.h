#pragma once

// The singing tests' synthesizer record: arithmetic fixture models loaded under
// styles that pick their behaviour (see tools/make_onnx_fixtures.py), helpers to
// write scores and queries, and a log capture.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "engine/song/score.h"
#include "synthesizer/common/synthesizer_shared.h"

namespace quorlith::sing_testing {

// Styles of the fixture synthesizer. Teacher styles run sing_consonant_by_speaker
// (predicting `consonant` frames for every note with a consonant), sing_f0_key and
// sing_volume_sum; kArithDecode runs the arithmetic sf_decode (wav = phoneme id + f0 +
// volume + speaker id per frame, inner voice 0).
namespace styles {
inline constexpr std::uint32_t kConsonant5 = 10;
inline constexpr std::uint32_t kConsonant12 = 11;
inline constexpr std::uint32_t kConsonantMinus3 = 12;
inline constexpr std::uint32_t kConsonant0 = 13;
inline constexpr std::uint32_t kConsonant3 = 14;
inline constexpr std::uint32_t kConsonant1 = 15;
inline constexpr std::uint32_t kArithDecode = 20;
// sing_consonant_every_note predicting 5, and sing_consonant_drop_last predicting 5.
inline constexpr std::uint32_t kEveryNote5 = 30;
inline constexpr std::uint32_t kDropLast5 = 31;
// sing_f0_values and sing_volume_values, rows 0 to 3 (predicted consonants 0).
inline constexpr std::uint32_t kValuesRow0 = 40;  // f0 (1, -0.0)
inline constexpr std::uint32_t kValuesRow1 = 41;  // f0 (+inf, NaN)
inline constexpr std::uint32_t kValuesRow2 = 42;  // f0 (2, 3), volume (-0.5, 1, 0)
inline constexpr std::uint32_t kValuesRow3 = 43;  // f0 (2, 3), volume (-inf, NaN, +inf)
// A "sing" style of a model whose f0, volume and sf_decode models fail unless given
// exactly 7 frames; consonants predicted 5.
inline constexpr std::uint32_t kFailing = 50;
// sf_decode_sums (frame decode only).
inline constexpr std::uint32_t kSumsDecode = 60;
// A "sing" style whose f0 model (sing_f0_key_slow) and sf_decode (sf_decode_slow) take
// long; consonants predicted 5.
inline constexpr std::uint32_t kSlow = 70;
// Loaded by no model.
inline constexpr std::uint32_t kUnknown = 99;
}  // namespace styles

// The model that serves styles::kSlow.
VoiceModelId slow_model_id();

const std::shared_ptr<const SynthesizerShared>& shared_record();
inline const SynthesizerShared& shared() {
  return *shared_record();
}

Note rest(std::uint64_t frames, const char* id = nullptr);
Note sung(const char* lyric, std::int64_t key, std::uint64_t frames, const char* id = nullptr);
FramePhoneme frame_phoneme(const char* phoneme, std::uint64_t frames, const char* id = nullptr);
std::vector<PositiveFinite> positive(const std::vector<float>& values);

// Warning records of one target, captured while alive.
class WarningCapture {
 public:
  explicit WarningCapture(std::string target = "quorlith_core::engine::song::validate");
  ~WarningCapture();
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  std::string target_;
  std::vector<std::string> messages_;
  log::Sink previous_;
};

// The message of each link of an error's cause chain, the error itself first.
std::vector<std::string> messages(const ErrorSource& error);

}  // namespace quorlith::sing_testing
