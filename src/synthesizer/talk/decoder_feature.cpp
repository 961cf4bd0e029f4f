/*
 * Expands a validated talk query into per-frame decoder input, and counts the frames of a raw
 * query without building them. The phrases are first flattened to a list of moras, with rising and
 * pause moras in place; pitches are then scaled over the whole list, and each phoneme is repeated
 * for its number of frames. Lengths are rounded to frames phoneme by phoneme, so the count and the
 * expansion must visit the same phonemes in the same order to agree.
 */
#include "synthesizer/talk/decoder_feature.h"

#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "base/size_overflow.h"
#include "engine/talk/mora_kana.h"
#include "numerics/saturating.h"

namespace quorlith {
namespace {

// A template so that raw and validated phrases follow one rule; otherwise query_frame_length and
// the features could disagree. A final mora with pitch 0 is unvoiced and gets no rise, and the
// emptiness test must precede back().
template <class Phrase>
bool upspeak_applies(const Phrase& phrase, bool enabled) {
  return enabled && phrase.is_interrogative && !phrase.moras.empty() &&
         phrase.moras.back().pitch != 0.0f;
}

float upspeak_pitch(float last_pitch) {
  const float raised = last_pitch + kUpspeakPitchStep;
  // A last pitch of 6.0 rises to 6.3, while 6.4 would reach 6.7 and is held at 6.5. A sum that is
  // not finite also becomes the cap.
  if (!std::isfinite(raised) || raised > kUpspeakPitchCap) return kUpspeakPitchCap;
  return raised;
}

// One mora of the flattened phrases, as ids, lengths and pitch.
struct FlatMora {
  // Empty when the mora has no consonant, which then adds no frames.
  std::optional<std::pair<std::int64_t, float>> consonant;  // id, length
  std::int64_t vowel = 0;
  float vowel_length = 0.0f;
  float pitch = 0.0f;
};

FlatMora flat_mora(const ValidatedMora& mora) {
  FlatMora flat;
  if (mora.consonant) {
    flat.consonant.emplace(static_cast<std::int64_t>(consonant_code(mora.consonant->first)),
                           mora.consonant->second.get());
  }
  flat.vowel = static_cast<std::int64_t>(mora.vowel.code());
  flat.vowel_length = mora.vowel_length.get();
  flat.pitch = mora.pitch;
  return flat;
}

// Each phrase's moras, the upspeak mora when it applies, then its pause mora.
std::vector<FlatMora> flatten(const std::vector<ValidatedAccentPhrase>& phrases, bool upspeak) {
  std::vector<FlatMora> moras;
  for (const ValidatedAccentPhrase& phrase : phrases) {
    for (const ValidatedMora& mora : phrase.moras) moras.push_back(flat_mora(mora));
    if (upspeak_applies(phrase, upspeak)) {
      FlatMora rising;
      // moras.back() is the phrase's own last mora here, because upspeak_applies has ruled out an
      // empty phrase and the pause mora is pushed only later. The new mora repeats its vowel and
      // has no consonant.
      rising.vowel = moras.back().vowel;
      rising.vowel_length = kUpspeakVowelLength;
      rising.pitch = upspeak_pitch(moras.back().pitch);
      moras.push_back(rising);
    }
    if (phrase.pause_mora) moras.push_back(flat_mora(*phrase.pause_mora));
  }
  return moras;
}

// One value per mora tail: 0 for the leading pau, pitch × 2^pitchScale per mora,
// 0 for the trailing pau; then the voiced values (> 0) spread around their mean.
std::vector<float> mora_f0(const std::vector<FlatMora>& moras, float pitch_scale,
                           float intonation_scale) {
  std::vector<float> f0(moras.size() + 2, 0.0f);
  // One unit of pitch scale doubles or halves the value, and 0 leaves it as it is.
  const float factor = std::pow(2.0f, pitch_scale);
  float sum = 0.0f;
  std::size_t voiced = 0;
  for (std::size_t k = 0; k < moras.size(); ++k) {
    const float f = moras[k].pitch * factor;
    f0[k + 1] = f;
    if (f > 0.0f) {
      sum += f;
      ++voiced;
    }
  }
  // Without a voiced mora there is no mean to take; returning here avoids a division by zero.
  if (voiced == 0) return f0;
  const float mean = sum / static_cast<float>(voiced);
  for (float& f : f0) {
    // Pitches 5 and 6 have the mean 5.5, so an intonation scale of 2 gives 4.5 and 6.5, and a
    // scale of 0 gives 5.5 for both. Unvoiced zeros count neither in the mean nor here.
    if (f > 0.0f) f = (f - mean) * intonation_scale + mean;
  }
  return f0;
}

}  // namespace

std::uint64_t query_frame_length(const AudioQuery& query, bool enable_interrogative_upspeak) {
  const PositiveFinite speed = query.speed_scale;
  // The running total is handed through count_frames phrase by phrase, with the rising mora's
  // length passed only where it applies.
  std::uint64_t total = count_phoneme_frames(query.pre_phoneme_length.get(), speed.get());
  for (const AccentPhrase& phrase : query.accent_phrases) {
    const bool upspeak = upspeak_applies(phrase, enable_interrogative_upspeak);
    total = count_frames(total, phrase, speed,
                         upspeak ? std::optional<float>(kUpspeakVowelLength) : std::nullopt);
  }
  return saturating_add(total, count_phoneme_frames(query.post_phoneme_length.get(), speed.get()));
}

DecoderFeature query_to_decoder_feature(const ValidatedAudioQuery& query,
                                        bool enable_interrogative_upspeak) {
  const std::vector<FlatMora> moras = flatten(query.accent_phrases, enable_interrogative_upspeak);
  const std::vector<float> f0_of_mora = mora_f0(moras, query.pitch_scale, query.intonation_scale);
  const float speed = query.speed_scale.get();
  auto frames = [speed](float seconds) { return count_phoneme_frames(seconds, speed); };

  std::uint64_t total = frames(query.pre_phoneme_length.get());
  // A first pass that only counts, using the same frames() calls as the appends below. Summing
  // seconds and rounding once would give a different number.
  for (const FlatMora& mora : moras) {
    if (mora.consonant) total = saturating_add(total, frames(mora.consonant->second));
    total = saturating_add(total, frames(mora.vowel_length));
  }
  total = saturating_add(total, frames(query.post_phoneme_length.get()));
  // Both buffers, sized before anything is allocated.
  constexpr std::uint64_t kMaxFrames =
      std::numeric_limits<std::ptrdiff_t>::max() / (kPhonemeClassCount * sizeof(float));
  // The phoneme buffer decides the limit, at 45 floats or 180 bytes per frame. A saturated total
  // lands here too, instead of reaching reserve.
  if (total > kMaxFrames) {
    throw SizeOverflow("a decoder feature of " + std::to_string(total) +
                       " frames does not fit: at most " + std::to_string(kMaxFrames));
  }

  DecoderFeature feature;
  feature.f0.reserve(static_cast<std::size_t>(total));
  feature.phoneme.reserve(static_cast<std::size_t>(total) * kPhonemeClassCount);
  // Writes count frames of one phoneme: the pitch, and a row of zeros with a single one at id. The
  // id must be below kPhonemeClassCount, or the one would fall outside its row.
  auto append = [&feature](std::uint64_t count, std::int64_t id, float f0) {
    for (std::uint64_t i = 0; i < count; ++i) {
      feature.f0.push_back(f0);
      const std::size_t row = feature.phoneme.size();
      feature.phoneme.resize(row + kPhonemeClassCount, 0.0f);
      feature.phoneme[row + static_cast<std::size_t>(id)] = 1.0f;
    }
  };
  append(frames(query.pre_phoneme_length.get()), 0, 0.0f);
  for (std::size_t k = 0; k < moras.size(); ++k) {
    const FlatMora& mora = moras[k];
    // Index k + 1 skips the leading pau's entry. Consonant and vowel share their mora's pitch.
    if (mora.consonant)
      append(frames(mora.consonant->second), mora.consonant->first, f0_of_mora[k + 1]);
    append(frames(mora.vowel_length), mora.vowel, f0_of_mora[k + 1]);
  }
  append(frames(query.post_phoneme_length.get()), 0, 0.0f);
  // Guards the agreement of the two passes; a change to one loop without the other ends here.
  if (feature.f0.size() != total) internal_error("decoder feature length differs from its count");
  return feature;
}

ArrayF32 feature_rows_to_array(const std::vector<float>& values) {
  return ArrayF32::vector(values);
}

ArrayF32 reshape_to_2d(ArrayF32 array, std::size_t rows, std::size_t columns) {
  std::size_t count = 0;
  // The overflow test comes first, since a wrapped product could happen to equal the array's size.
  if (__builtin_mul_overflow(rows, columns, &count) || count != array.size()) {
    internal_error("cannot reshape the decoder feature");
  }
  return std::move(array).reshaped({rows, columns});
}

}  // namespace quorlith
