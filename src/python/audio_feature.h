#pragma once

// `AudioFeature` and `AudioFeatureSlice`, the shared classes of the streaming path.

#include <Python.h>

namespace quorlith::python {

PyTypeObject* audio_feature_type();
PyTypeObject* audio_feature_slice_type();

}  // namespace quorlith::python
