/*
 * Copies the core's ONNX Runtime library name, version and supported minor range onto a Python
 * class, so that Python code reads the same values the core uses.
 */
#include "python/onnxruntime_constants.h"

#include <string_view>

#include "core/infer/runtimes/onnxruntime.h"
#include "python/py_ref.h"
#include "python/py_text.h"

namespace quorlith::python {
namespace {

// The class takes its own reference to the value and `text` drops the local one. The type must
// accept new attributes; an immutable one makes this fail with TypeError.
bool set_text(PyObject* type, const char* name, std::string_view value) {
  PyRef text = PyRef::steal(text_to_python(value));
  return text && PyObject_SetAttrString(type, name, text.get()) == 0;
}

bool set_int(PyObject* type, const char* name, unsigned long value) {
  PyRef number = PyRef::steal(PyLong_FromUnsignedLong(value));
  return number && PyObject_SetAttrString(type, name, number.get()) == 0;
}

}  // namespace

bool add_onnxruntime_constants(PyObject* type) {
  // On this platform the versioned and unversioned names are one file name.
  const std::string_view filename = recommended_library_filename();
  // The chain stops at the first failure, leaving the attributes already set in place.
  return set_text(type, "LIB_RECOMMENDED_NAME", kOrtRecommendedLibraryName) &&
         set_text(type, "LIB_RECOMMENDED_VERSION", kOrtRecommendedVersion) &&
         set_int(type, "LIB_MIN_REQUIRED_MINOR_VERSION", kOrtMinimumMinor) &&
         set_int(type, "LIB_MAX_SUPPORTED_MINOR_VERSION", kOrtHighestSupportedMinor) &&
         set_text(type, "LIB_RECOMMENDED_VERSIONED_FILENAME", filename) &&
         set_text(type, "LIB_RECOMMENDED_UNVERSIONED_FILENAME", filename);
}

}  // namespace quorlith::python
