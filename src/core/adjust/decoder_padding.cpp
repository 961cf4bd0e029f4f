/*
 * Prepares model inputs by surrounding decoder features with silent frames, adding a batch axis
 * and copying id lists. Mismatched shapes are treated as internal errors, not as results for the
 * caller to handle.
 */
#include "core/adjust/decoder_padding.h"

#include <algorithm>

namespace quorlith {

PaddedDecoderFeature pad_decoder_feature(const ArrayF32& f0, const ArrayF32& phoneme) {
  // The copies below size their targets from n and columns, so both arrays must agree on the frame
  // count.
  if (f0.ndim() != 1 || phoneme.ndim() != 2 || phoneme.shape()[0] != f0.size() ||
      phoneme.shape()[1] == 0) {
    internal_error("decoder features of mismatched shapes");
  }
  const std::size_t n = f0.size();
  const std::size_t columns = phoneme.shape()[1];
  const std::size_t rows = n + 2 * kDecoderPaddingFrames;

  std::vector<float> padded_f0(rows, 0.0f);
  std::copy(f0.data().begin(), f0.data().end(), padded_f0.begin() + kDecoderPaddingFrames);

  std::vector<float> padded_phoneme(rows * columns, 0.0f);
  for (std::size_t row = 0; row < kDecoderPaddingFrames; ++row) {
    padded_phoneme[row * columns] = 1.0f;
    // Fills the tail from the end while the line above fills the head. With n = 10 there are 86
    // rows, and the loop marks 0 to 37 and 85 down to 48.
    padded_phoneme[(rows - 1 - row) * columns] = 1.0f;
  }
  std::copy(phoneme.data().begin(), phoneme.data().end(),
            padded_phoneme.begin() + kDecoderPaddingFrames * columns);

  return {ArrayF32::vector(std::move(padded_f0)),
          ArrayF32({rows, columns}, std::move(padded_phoneme))};
}

template <class T>
static NdArray<T> batch_of_one(NdArray<T> array) {
  if (array.ndim() != 1) internal_error("should be ok");
  // Read before the array is moved from.
  const std::size_t n = array.size();
  return std::move(array).reshaped({1, n});
}

ArrayI64 add_batch_axis(ArrayI64 array) {
  return batch_of_one(std::move(array));
}

ArrayF32 add_batch_axis(ArrayF32 array) {
  return batch_of_one(std::move(array));
}

ArrayI64 array1_from_slice(std::span<const std::int64_t> values) {
  return ArrayI64::vector(std::vector<std::int64_t>(values.begin(), values.end()));
}

}  // namespace quorlith
