#pragma once

// Fixed adjustments of model inputs: 38 frames of silence around the decoders'
// features, a batch axis of one, and id lists copied into arrays.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "core/infer/ndarray.h"

namespace quorlith {

// Frames of silence added at each end of the decoders' features.
inline constexpr std::size_t kDecoderPaddingFrames = 38;
inline constexpr std::size_t kSamplesPerFrame = 256;
// 38 × 256 samples the talk decoder's wave carries at each end.
inline constexpr std::size_t kDecoderPaddingSamples = kDecoderPaddingFrames * kSamplesPerFrame;

struct PaddedDecoderFeature {
  ArrayF32 f0;       // n + 76
  ArrayF32 phoneme;  // (n + 76) × C
};

// f0: n values; phoneme: n × C one-hot rows (C ≥ 1). The pad rows are the
// one-hot row of pau (column 0) and f0 0.
PaddedDecoderFeature pad_decoder_feature(const ArrayF32& f0, const ArrayF32& phoneme);

// (n) -> (1, n), reusing the buffer.
ArrayI64 add_batch_axis(ArrayI64 array);
ArrayF32 add_batch_axis(ArrayF32 array);

ArrayI64 array1_from_slice(std::span<const std::int64_t> values);

}  // namespace quorlith
