#pragma once

// `AudioFeature` and `AudioFeatureSlice`, the shared classes of the streaming path.
// An AudioFeature holds one immutable core feature; a slice refers to an AudioFeature
// object and a frame range within it (start <= end <= its length, always).
//
//   PyObject* feature = new_py_audio_feature(std::move(core_feature));
//   AudioFeatureRange range;
//   if (!extract_audio_feature_or_slice(arg, "audio", &range)) return nullptr;
//   render(*range.feature, range.frames);

#include <Python.h>

#include "synthesizer/stream/audio_feature.h"
#include "synthesizer/stream/frame_range.h"

namespace quorlith::python {

PyTypeObject* audio_feature_type();
PyTypeObject* audio_feature_slice_type();

// A new AudioFeature holding `feature`; null with the interpreter's error.
PyObject* new_py_audio_feature(AudioFeature feature);

// What `render` reads of its argument: the feature and the frames to render (a whole
// feature: all of them; a slice: its own range, checked against the feature).
struct AudioFeatureRange {
  SharedAudioFeature feature;
  FrameRange frames;
};

// An AudioFeature or an AudioFeatureSlice, else TypeError "argument '{name}': failed
// to extract enum ToAudioFeatureSlice (...)" with one line per variant.
bool extract_audio_feature_or_slice(PyObject* obj, const char* name, AudioFeatureRange* out);

}  // namespace quorlith::python
