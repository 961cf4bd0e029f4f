#pragma once

// The reference-counted record of one synthesizer that its operations share: the
// registry of loaded voice models and whether decoding runs on a GPU.
//
// An operation of the worker-pool flavour keeps its own reference to it, so that it can
// outlive its caller; the blocking flavour's forms, which end before they return, lend
// the record without owning it (`borrowed`).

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

// A pointer to `object` that does not own it: for calls that end before it could go.
template <class T>
std::shared_ptr<const T> borrowed(const T& object) {
  return std::shared_ptr<const T>(std::shared_ptr<const T>(), &object);
}

// `InnerRefWithoutTextAnalyzer { status: …, use_gpu: false }`.
std::string debug_text(const SynthesizerShared& shared);

}  // namespace quorlith
