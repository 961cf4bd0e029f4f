#pragma once

// Parameter descriptions that several domains share.

#include "core/infer/domains/param_info.h"

namespace quorlith::params {

inline ParamInfo i64(const char* name, std::size_t ndim) {
  return {ndim, name, TensorElementType::Int64};
}
inline ParamInfo f32(const char* name, std::size_t ndim) {
  return {ndim, name, TensorElementType::Float32};
}

// PredictDuration of the talk and streaming_talk domains.
const OperationSignature& predict_duration();
// PredictIntonation of the talk and streaming_talk domains.
const OperationSignature& predict_intonation();
// The decoder-style inputs (f0, phoneme, speaker_id) of Decode and GenerateFullIntermediate.
const std::vector<ParamInfo>& decoder_inputs();

}  // namespace quorlith::params
