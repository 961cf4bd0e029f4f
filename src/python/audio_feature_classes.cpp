/*
 * Implements the two Python classes through which audio features and frame ranges reach the
 * renderer. An AudioFeature object wraps a shared core feature; a slice object holds a reference
 * to such an object plus a range in that feature's own frame numbers. `feature_and_range` reduces
 * both to the same pair, which lets subscripting, length and comparison share one implementation.
 * `extract_audio_feature_or_slice` does the matching reduction for arguments, after checking the
 * object's class.
 */
#include "python/audio_feature_classes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "python/arguments.h"
#include "python/boundary.h"
#include "python/cast.h"
#include "python/class_repr.h"
#include "python/classes.h"
#include "python/exceptions.h"
#include "python/py_ref.h"
#include "python/py_text.h"
#include "python/return_values.h"
#include "synthesizer/stream/segment_render.h"

namespace quorlith::python {
namespace {

// The range counts from the start of the feature, even when the slice was cut from another slice.
struct SliceValue {
  PyRef audio_feature;  // an AudioFeature object
  FrameRange frames;
};

// Reads the payload without a class check of its own, so callers must already know that the object
// is an AudioFeature.
const SharedAudioFeature& feature_of(PyObject* audio_feature) {
  return instance_value<SharedAudioFeature>(audio_feature);
}

// The object's feature and own range; `self` is one of the two classes.
std::pair<PyObject*, FrameRange> feature_and_range(PyObject* self) {
  // The object returned is borrowed and lives only as long as `self` does: it is either `self` or
  // the reference held by the slice.
  if (is_instance(self, audio_feature_type())) return {self, whole_range(*feature_of(self))};
  const SliceValue& slice = instance_value<SliceValue>(self);
  return {slice.audio_feature.get(), slice.frames};
}

// The slice takes its own reference to the feature object, so the caller keeps the one it has. The
// range is stored as given; callers must have put it in order and within the feature.
PyObject* new_slice(PyObject* audio_feature, FrameRange frames) {
  return new_instance<SliceValue>(audio_feature_slice_type(),
                                  SliceValue{PyRef::borrow(audio_feature), frames});
}

Py_ssize_t frames_as_size(std::uint64_t frames) {
  // Python lengths are signed, so a larger count is refused with OverflowError. The -1 is what the
  // length slot must return when an exception is set.
  if (frames > static_cast<std::uint64_t>(PY_SSIZE_T_MAX)) {
    raise_overflow_error("cannot fit 'int' into an index-sized integer");
    return -1;
  }
  return static_cast<Py_ssize_t>(frames);
}

// obj[start:stop] over the frames `own`, relative to them; the step must be None.
PyObject* subscript(PyObject* self, PyObject* key) noexcept {
  return guard([&]() -> PyObject* {
    // An integer index is refused too: `feature[3]` is a TypeError, as single frames are not
    // readable.
    if (!PySlice_Check(key)) {
      raise_cast_error(key, "slice");
      prefix_argument_error("slice");
      return nullptr;
    }
    PyRef step = PyRef::steal(PyObject_GetAttrString(key, "step"));
    if (!step) return nullptr;
    // Even an explicit step of 1 is refused, so `feature[0:10:1]` fails where `feature[0:10]`
    // works.
    if (step.get() != Py_None) return raise_type_error("argument 'slice': 'step' must be 'None'");
    Py_ssize_t start = 0;
    Py_ssize_t stop = 0;
    Py_ssize_t unit = 1;
    // Fills omitted bounds with the extremes of Py_ssize_t; they are brought into range below,
    // once the length is known.
    if (PySlice_Unpack(key, &start, &stop, &unit) < 0) return nullptr;
    auto [feature, own] = feature_and_range(self);
    // The subtraction is unsigned, so a reversed range counts as empty rather than wrapping to a
    // huge length.
    const std::uint64_t length = own.end >= own.start ? own.end - own.start : 0;
    const Py_ssize_t n = frames_as_size(length);
    if (n < 0) return nullptr;
    // Adds the length to negative bounds and clamps the result to 0..n, which makes the unsigned
    // casts below valid. With n = 100, `[-30:-10]` becomes 70 and 90, and `[50:500]` becomes 50
    // and 100.
    PySlice_AdjustIndices(n, &start, &stop, 1);
    const auto begin = own.start + static_cast<std::uint64_t>(start);
    // A stop before the start gives an empty range at the start: `[50:20]` yields 50 to 50. Adding
    // `own.start` turns relative bounds into feature frames, so 70 and 90 within frames 200 to 300
    // become 270 and 290.
    const auto end = own.start + static_cast<std::uint64_t>(std::max(stop, start));
    // The new slice refers to the feature object rather than to `self`, so slices of slices do not
    // form a chain.
    return new_slice(feature, {begin, end});
  });
}

Py_ssize_t length(PyObject* self) noexcept {
  return guard([&]() -> Py_ssize_t {
    const FrameRange own = feature_and_range(self).second;
    return frames_as_size(own.end >= own.start ? own.end - own.start : 0);
  });
}

PyObject* richcompare(PyObject* self, PyObject* other, int op) noexcept {
  return guard([&]() -> PyObject* {
    PyTypeObject* type = Py_TYPE(self);
    // Both operands must have exactly the same type. A feature and a slice covering all of it are
    // therefore not compared here, and Python falls back to identity, making them unequal.
    // Ordering operators are declined in the same way.
    const bool comparable = (type == audio_feature_type() || type == audio_feature_slice_type()) &&
                            Py_TYPE(other) == type;
    if (!comparable || (op != Py_EQ && op != Py_NE)) Py_RETURN_NOTIMPLEMENTED;
    auto [a, a_range] = feature_and_range(self);
    auto [b, b_range] = feature_and_range(other);
    // Compares the features themselves, not the Python objects, so slices of two distinct objects
    // can be equal.
    const bool equal = *feature_of(a) == *feature_of(b) && a_range == b_range;
    // For `!=` the right side is false, so the result is true exactly when the operands differ.
    return bool_to_python(equal == (op == Py_EQ));
  });
}

PyObject* feature_repr(PyObject* self) noexcept {
  return guard([&]() -> PyObject* {
    const std::string text = std::string("<quorlith_core.AudioFeature ") + kReprLabel + "=<" +
                             debug_text(*feature_of(self)) + ">>";
    return text_to_python(text);
  });
}

// The bounds shown are feature frames: `[10:20]` of a slice starting at 200 prints start=210,
// stop=220.
PyObject* slice_repr(PyObject* self) noexcept {
  return guard([&]() -> PyObject* {
    const SliceValue& slice = instance_value<SliceValue>(self);
    const std::string text = "<quorlith_core.AudioFeatureSlice audio_feature=<" +
                             debug_text(*feature_of(slice.audio_feature.get())) +
                             ">, start=" + std::to_string(slice.frames.start) +
                             ", stop=" + std::to_string(slice.frames.end) + ">";
    return text_to_python(text);
  });
}

// The constructor covers the whole feature; a narrower range comes from subscripting.
PyObject* slice_new(PyTypeObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 1> kParams = {"audio_feature"};
    static constexpr Signature kSignature{"__new__", "AudioFeatureSlice", kParams, 1};
    std::array<PyObject*, 1> values{};
    if (!parse_tuple_and_dict(kSignature, args, kwargs, values)) return nullptr;
    if (!downcast(values[0], audio_feature_type(), "AudioFeature")) {
      prefix_argument_error("audio_feature");
      return nullptr;
    }
    return new_slice(values[0], whole_range(*feature_of(values[0])));
  });
}

PyObject* slice_audio_feature(PyObject* self, void*) noexcept {
  return guard([&]() -> PyObject* {
    // A getter must return a new reference, so the borrowed pointer is wrapped to gain one and
    // then released to the caller.
    return PyRef::borrow(instance_value<SliceValue>(self).audio_feature.get()).release();
  });
}

PyObject* slice_start_offset(PyObject* self, void*) noexcept {
  return guard(
      [&]() -> PyObject* { return u64_to_python(instance_value<SliceValue>(self).frames.start); });
}

// "\n- variant AudioFeature (AudioFeature): TypeError: 'list' object cannot be cast as
// 'AudioFeature'"
std::string variant_line(PyObject* obj, const char* class_name) {
  // Raises the cast error just to obtain its wording. The fetch below takes it back out, leaving
  // no exception set when the line is returned.
  raise_cast_error(obj, class_name);
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  // The fetch passes ownership of all three references, some possibly null, so each is held here
  // to be released on return.
  PyRef hold_type = PyRef::steal(type);
  PyRef hold_value = PyRef::steal(value);
  PyRef hold_traceback = PyRef::steal(traceback);
  std::string reason = value ? str_text(value) : std::string();
  return std::string("\n- variant ") + class_name + " (" + class_name + "): TypeError: " + reason;
}

}  // namespace

PyTypeObject* audio_feature_type() {
  // Instances are unhashable because equality goes by content. Length fills both the mapping and
  // the sequence slot, so either protocol can ask for it.
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<SharedAudioFeature>)},
      {Py_tp_repr, reinterpret_cast<void*>(&feature_repr)},
      {Py_tp_richcompare, reinterpret_cast<void*>(&richcompare)},
      {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
      {Py_mp_length, reinterpret_cast<void*>(&length)},
      {Py_sq_length, reinterpret_cast<void*>(&length)},
      {Py_mp_subscript, reinterpret_cast<void*>(&subscript)},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(
      cell, {"builtins.AudioFeature", nullptr, sizeof(Instance<SharedAudioFeature>), false, slots});
}

PyTypeObject* audio_feature_slice_type() {
  // The type keeps pointing into this table, so it must be static. The null setters make both
  // attributes read-only.
  static PyGetSetDef getset[] = {
      {"audio_feature", &slice_audio_feature, nullptr, nullptr, nullptr},
      {"start_offset", &slice_start_offset, nullptr, nullptr, nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<SliceValue>)},
      {Py_tp_new, reinterpret_cast<void*>(&slice_new)},
      {Py_tp_repr, reinterpret_cast<void*>(&slice_repr)},
      {Py_tp_richcompare, reinterpret_cast<void*>(&richcompare)},
      {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
      {Py_tp_getset, getset},
      {Py_mp_length, reinterpret_cast<void*>(&length)},
      {Py_sq_length, reinterpret_cast<void*>(&length)},
      {Py_mp_subscript, reinterpret_cast<void*>(&subscript)},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(
      cell, {"builtins.AudioFeatureSlice", "AudioFeatureSlice(audio_feature)\n--\n\n",
             sizeof(Instance<SliceValue>), true, slots});
}

PyObject* new_py_audio_feature(AudioFeature feature) {
  return new_instance<SharedAudioFeature>(audio_feature_type(),
                                          into_shared_audio_feature(std::move(feature)));
}

bool extract_audio_feature_or_slice(PyObject* obj, const char* name, AudioFeatureRange* out) {
  if (is_instance(obj, audio_feature_type())) {
    out->feature = feature_of(obj);
    out->frames = whole_range(*out->feature);
    return true;
  }
  if (is_instance(obj, audio_feature_slice_type())) {
    const SliceValue& slice = instance_value<SliceValue>(obj);
    out->feature = feature_of(slice.audio_feature.get());
    out->frames = check_audio_feature_range(*out->feature, slice.frames);
    return true;
  }
  // The message is completed before the final raise, since each `variant_line` call sets and
  // clears an exception of its own. A list argument gives this heading followed by two variant
  // lines.
  std::string message =
      "failed to extract enum ToAudioFeatureSlice ('AudioFeature | AudioFeatureSlice')";
  message += variant_line(obj, "AudioFeature");
  message += variant_line(obj, "AudioFeatureSlice");
  raise_type_error(message);
  return prefix_argument_error(name);
}

}  // namespace quorlith::python
