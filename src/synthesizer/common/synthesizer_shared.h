#pragma once

// The reference-counted record of one synthesizer that its operations share: the
// registry of loaded voice models and whether decoding runs on a GPU.

#include <memory>
#include <string>

#include "core/status/status.h"

namespace quorlith {

struct SynthesizerShared {
  SynthesizerShared(const Onnxruntime& rt, SessionOptionsMap session_options, bool use_gpu)
      : status(rt, std::move(session_options)), use_gpu(use_gpu) {}

  Status status;
  bool use_gpu;
};

// `InnerRefWithoutTextAnalyzer { status: …, use_gpu: false }`.
std::string debug_text(const SynthesizerShared& shared);

}  // namespace quorlith
