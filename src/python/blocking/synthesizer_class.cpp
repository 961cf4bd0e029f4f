// The blocking Synthesizer: construction, closing, the getters and the voice model
// members; the other members are in synthesizer_speech.cpp, synthesizer_streaming.cpp
// and synthesizer_singing.cpp.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "python/args.h"
#include "python/blocking/call_frame.h"
#include "python/blocking/onnxruntime.h"
#include "python/blocking/open_jtalk.h"
#include "python/blocking/synthesizer_cell.h"
#include "python/blocking/voice_model_file.h"
#include "python/class_repr.h"
#include "python/meta_records.h"
#include "python/return_values.h"

namespace quorlith::python::blocking {
namespace {

// Builds the Python type of the blocking Synthesizer and its instances. Construction converts the
// Python arguments, creates the core synthesizer and puts it, with the OpenJtalk object, into a
// shared closable cell that becomes the instance's payload. Members that use the core resolve
// `self` to that cell and work under a read of it, so a closed synthesizer answers with an
// exception; closing goes to the cell itself. The method table is put together from the entries
// here and those of the three groups, and must be complete before the type is created from it.
constexpr const char* kClassName = "Synthesizer";

// Converts the arguments from left to right and stops at the first bad one, with nothing created
// until all four have passed.
PyObject* synthesizer_new(PyTypeObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 2> kPositional = {"onnxruntime", "open_jtalk"};
    static constexpr std::array<const char*, 2> kKeywordOnly = {"acceleration_mode",
                                                                "cpu_num_threads"};
    static constexpr Signature kSignature{"__new__", kClassName, kPositional, 2, kKeywordOnly};
    // Slots 0 and 1 are the required positionals, 2 and 3 the keyword-only ones. All start null,
    // which is how an omitted keyword stays recognisable.
    std::array<PyObject*, 4> v{};
    if (!parse_tuple_and_dict(kSignature, args, kwargs, v)) return nullptr;
    const Onnxruntime* rt = onnxruntime_argument(v[0], "onnxruntime");
    if (rt == nullptr) return nullptr;
    const OpenJtalk* analyzer = open_jtalk_argument(v[1], "open_jtalk");
    if (analyzer == nullptr) return nullptr;
    // The arguments are only lent for this call, so a reference of our own is taken; if a later
    // step fails, PyRef gives it back.
    PyRef open_jtalk = PyRef::borrow(v[1]);
    int mode = 0;
    if (!parse_acceleration_mode(v[2], "acceleration_mode", &mode)) return nullptr;
    SynthesizerOptions options;
    options.acceleration_mode = static_cast<AccelerationMode>(mode);
    if (!extract_cpu_num_threads(v[3], "cpu_num_threads", &options.cpu_num_threads)) {
      return nullptr;
    }
    std::optional<Synthesizer> made = into_py_result(Synthesizer::create(*rt, *analyzer, options));
    if (!made) return nullptr;
    // The cell is shared, not embedded in the instance, because a live stream's read hold may
    // outlast the Python object.
    auto cell = std::make_shared<SynthesizerCell>(
        SynthesizerCore{std::move(*made), std::move(open_jtalk)}, kClassName);
    return new_instance<SynthesizerValue>(synthesizer_type(), std::move(cell));
  });
}

// Goes through the cell's own `debug` instead of `under_read`, so there is no branch here for a
// closed synthesizer.
PyObject* repr_slot(PyObject* self) noexcept {
  return guard([&]() -> PyObject* {
    SynthesizerCell* cell = synthesizer_receiver(self);
    if (cell == nullptr) return nullptr;
    const std::string debug =
        cell->debug([](const SynthesizerCore& core) { return debug_text(core.synthesizer); });
    return class_repr(kFlavour, kClassName, debug).release();
  });
}

// Takes an owning copy of the cell, which keeps it alive until the close has returned, whatever
// other threads do with the instance during the wait.
PyObject* close_cell(PyObject* self) {
  SynthesizerValue cell = synthesizer_receiver_owned(self);
  if (!cell) return nullptr;
  // A thread that holds a read may need the GIL before it can let go; waiting with the GIL held
  // could then block both threads for good.
  cell->close_blocking(ClosingWait::WithoutGil);
  Py_RETURN_NONE;
}

QL_BLOCKING_NOARGS(close_method) {
  return guard([&] { return close_cell(self); });
}

QL_BLOCKING_NOARGS(enter_method) {
  return guard([&]() -> PyObject* {
    SynthesizerCell* cell = synthesizer_receiver(self);
    if (cell == nullptr) return nullptr;
    return closable_enter(self, *cell);
  });
}

// The three exception arguments are only parsed, not used. The result is None, which is false to
// Python, so an exception raised in the `with` body goes on to the caller.
QL_BLOCKING_METHOD(exit_method) {
  return guard([&]() -> PyObject* {
    if (!parse_exit_arguments(kClassName, args, nargs, kwnames)) return nullptr;
    return close_cell(self);
  });
}

// Only the type of `self` is checked: the object comes from `onnxruntime_instance`, not from the
// core, so no read of the cell is taken.
PyObject* onnxruntime_getter(PyObject* self, void*) noexcept {
  return guard([&]() -> PyObject* {
    if (synthesizer_receiver(self) == nullptr) return nullptr;
    return onnxruntime_instance();
  });
}

PyObject* open_jtalk_getter(PyObject* self, void*) noexcept {
  return guard([&]() -> PyObject* {
    SynthesizerCell* cell = synthesizer_receiver(self);
    if (cell == nullptr) return nullptr;
    // The new reference has to be taken inside the read; once that is let go, a close may drop the
    // core's own reference. `release` passes ours to the caller.
    std::optional<PyObject*> open_jtalk = under_read(
        *cell, [](const SynthesizerCore& core) { return core.open_jtalk.new_ref().release(); });
    return open_jtalk ? *open_jtalk : nullptr;
  });
}

PyObject* is_gpu_mode_getter(PyObject* self, void*) noexcept {
  return guard([&]() -> PyObject* {
    SynthesizerCell* cell = synthesizer_receiver(self);
    if (cell == nullptr) return nullptr;
    // An empty optional means that the read was refused and the exception is set; it is not the
    // same as a held false.
    std::optional<bool> gpu = under_read(
        *cell, [](const SynthesizerCore& core) { return core.synthesizer.is_gpu_mode(); });
    return gpu ? bool_to_python(*gpu) : nullptr;
  });
}

QL_BLOCKING_NOARGS(metas_method) {
  return guard([&]() -> PyObject* {
    SynthesizerCell* cell = synthesizer_receiver(self);
    if (cell == nullptr) return nullptr;
    // The metas are held by value, so the Python records are built after the read has been let go.
    std::optional<std::vector<CharacterMeta>> metas =
        under_read(*cell, [](const SynthesizerCore& core) { return core.synthesizer.metas(); });
    return metas ? character_metas_to_python(*metas) : nullptr;
  });
}

QL_BLOCKING_METHOD(load_voice_model_method) {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 1> kPositional = {"model"};
    static constexpr std::array<const char*, 1> kKeywordOnly = {"on_existing"};
    static constexpr Signature kSignature{"load_voice_model", kClassName, kPositional, 1,
                                          kKeywordOnly};
    std::array<PyObject*, 2> v{};
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    SynthesizerCell* cell = synthesizer_receiver(self);
    if (cell == nullptr) return nullptr;
    // Shared ownership keeps the model's cell alive for as long as it is read below.
    std::shared_ptr<VoiceModelFileCell> model = voice_model_file_argument(v[0], "model");
    if (!model) return nullptr;
    OnExistingVoiceModelId on_existing = OnExistingVoiceModelId::Error;
    if (!parse_on_existing_voice_model_id(v[1], "on_existing", &on_existing)) return nullptr;
    // Declared outside the block so that the outcome survives it: both reads are let go, the
    // file's first, before an exception is raised or None returned.
    std::optional<Result<void>> loaded;
    {
      auto read = cell->read();
      if (!read) return nullptr;
      auto file = model->read();
      if (!file) return nullptr;
      loaded.emplace((**read).synthesizer.load_voice_model(***file, on_existing));
    }
    return none_or_raise(*loaded);
  });
}

// (voice_model_id): the id, and the receiver's cell.
SynthesizerCell* parse_model_id(const char* member, PyObject* self, PyObject* const* args,
                                Py_ssize_t nargs, PyObject* kwnames, VoiceModelId* id) {
  static constexpr std::array<const char*, 1> kPositional = {"voice_model_id"};
  // Built on each call because the member's name differs between the two callers; the parameter
  // names are the same and stay static.
  const Signature signature{member, kClassName, kPositional, 1};
  std::array<PyObject*, 1> v{};
  if (!parse_fastcall(signature, args, nargs, kwnames, v)) return nullptr;
  SynthesizerCell* cell = synthesizer_receiver(self);
  // The receiver is checked before the id, so a wrong `self` is reported ahead of a malformed
  // UUID. `*id` is to be used only when the result is not null.
  if (cell == nullptr || !extract_uuid(v[0], "voice_model_id", &id->value)) return nullptr;
  return cell;
}

QL_BLOCKING_METHOD(unload_voice_model_method) {
  return guard([&]() -> PyObject* {
    VoiceModelId id;
    SynthesizerCell* cell = parse_model_id("unload_voice_model", self, args, nargs, kwnames, &id);
    if (cell == nullptr) return nullptr;
    // Two failures are told apart: an empty optional is a refused read whose exception is already
    // set, while a held Result may carry the core's error, left to `none_or_raise`.
    std::optional<Result<void>> unloaded = under_read(*cell, [&](const SynthesizerCore& core) {
      return core.synthesizer.unload_voice_model(id);
    });
    return unloaded ? none_or_raise(*unloaded) : nullptr;
  });
}

QL_BLOCKING_METHOD(is_loaded_voice_model_method) {
  return guard([&]() -> PyObject* {
    VoiceModelId id;
    SynthesizerCell* cell =
        parse_model_id("is_loaded_voice_model", self, args, nargs, kwnames, &id);
    if (cell == nullptr) return nullptr;
    std::optional<bool> loaded = under_read(*cell, [&](const SynthesizerCore& core) {
      return core.synthesizer.is_loaded_voice_model(id);
    });
    return loaded ? bool_to_python(*loaded) : nullptr;
  });
}

// The step through `void (*)()` avoids the compiler's warning about incompatible function types.
// CPython picks the real signature from the flags, so METH_FASTCALL | METH_KEYWORDS must stand
// beside each use.
#define QL_FASTCALL(fn) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn))

// The whole method table, the groups' members included; made once.
PyMethodDef* methods() {
  // The type keeps pointers to these entries, so the vector must not grow once `data()` has been
  // handed out.
  static std::vector<PyMethodDef>* table = [] {
    auto* all = new std::vector<PyMethodDef>{
        {"close", close_method, METH_NOARGS, "close($self)\n--\n\n"},
        {"__enter__", enter_method, METH_NOARGS, "__enter__($self)\n--\n\n"},
        {"__exit__", QL_FASTCALL(exit_method), METH_FASTCALL | METH_KEYWORDS,
         "__exit__($self, exc_type, exc_value, traceback)\n--\n\n"},
        {"metas", metas_method, METH_NOARGS, "metas($self)\n--\n\n"},
        {"load_voice_model", QL_FASTCALL(load_voice_model_method), METH_FASTCALL | METH_KEYWORDS,
         "load_voice_model($self, model, *, on_existing=...)\n--\n\n"},
        {"unload_voice_model", QL_FASTCALL(unload_voice_model_method),
         METH_FASTCALL | METH_KEYWORDS, "unload_voice_model($self, voice_model_id)\n--\n\n"},
        {"is_loaded_voice_model", QL_FASTCALL(is_loaded_voice_model_method),
         METH_FASTCALL | METH_KEYWORDS, "is_loaded_voice_model($self, voice_model_id)\n--\n\n"},
    };
    add_speech_methods(*all);
    add_streaming_methods(*all);
    add_singing_methods(*all);
    // CPython stops at the first null name, so this entry has to come after the groups' members;
    // anything appended later would not be seen.
    all->push_back({nullptr, nullptr, 0, nullptr});
    return all;  // kept for the life of the process, as the class is
  }();
  return table->data();
}

#undef QL_FASTCALL

// The null setters make the attributes read-only, and the all-null entry ends the table.
PyGetSetDef kGetters[] = {
    {"onnxruntime", &onnxruntime_getter, nullptr, nullptr, nullptr},
    {"open_jtalk", &open_jtalk_getter, nullptr, nullptr, nullptr},
    {"is_gpu_mode", &is_gpu_mode_getter, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* synthesizer_type() {
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<SynthesizerValue>)},
      {Py_tp_new, reinterpret_cast<void*>(&synthesizer_new)},
      {Py_tp_repr, reinterpret_cast<void*>(&repr_slot)},
      {Py_tp_methods, methods()},
      {Py_tp_getset, kGetters},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(cell, {"builtins.Synthesizer",
                                  "Synthesizer(onnxruntime, open_jtalk, *, acceleration_mode=..., "
                                  "cpu_num_threads=...)\n--\n\n",
                                  sizeof(Instance<SynthesizerValue>), true, slots});
}

// The pointer is borrowed from the instance and is good only while that instance lives.
SynthesizerCell* synthesizer_receiver(PyObject* self) {
  SynthesizerValue* value = receiver<SynthesizerValue>(self, synthesizer_type(), kClassName);
  return value != nullptr ? value->get() : nullptr;
}

SynthesizerValue synthesizer_receiver_owned(PyObject* self) {
  SynthesizerValue* value = receiver<SynthesizerValue>(self, synthesizer_type(), kClassName);
  return value != nullptr ? *value : nullptr;
}

}  // namespace quorlith::python::blocking
