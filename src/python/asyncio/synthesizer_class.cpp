// The asyncio Synthesizer: construction, closing, the getters and the voice model
// members; the other members are in synthesizer_speech.cpp, synthesizer_streaming.cpp
// and synthesizer_singing.cpp.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "python/args.h"
#include "python/asyncio/async_close.h"
#include "python/asyncio/call_frame.h"
#include "python/asyncio/context_manager.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/onnxruntime.h"
#include "python/asyncio/open_jtalk.h"
#include "python/asyncio/synthesizer_cell.h"
#include "python/asyncio/task_owner.h"
#include "python/asyncio/voice_model_file.h"
#include "python/class_repr.h"
#include "python/meta_records.h"
#include "python/once_cell.h"
#include "python/return_values.h"
#include "synthesizer/load_into_synthesizer.h"

namespace quorlith::python::asyncio {
namespace {

constexpr const char* kClassName = "Synthesizer";

PyObject* synthesizer_new(PyTypeObject*, PyObject* args, PyObject* kwargs) noexcept {
  // Unlike `OpenJtalk.new`, construction finishes within the call; no coroutine is involved.
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 2> kPositional = {"onnxruntime", "open_jtalk"};
    static constexpr std::array<const char*, 2> kKeywordOnly = {"acceleration_mode",
                                                                "cpu_num_threads"};
    static constexpr Signature kSignature{"__new__", kClassName, kPositional, 2, kKeywordOnly};
    // Positional parameters come first, then the keyword-only ones: v[0] is onnxruntime, v[1]
    // open_jtalk, v[2] acceleration_mode and v[3] cpu_num_threads. All start as null.
    std::array<PyObject*, 4> v{};
    if (!parse_tuple_and_dict(kSignature, args, kwargs, v)) return nullptr;
    // Arguments are checked in signature order, so with several bad ones the error names the
    // first.
    const Onnxruntime* rt = onnxruntime_argument(v[0], "onnxruntime");
    if (rt == nullptr) return nullptr;
    const OpenJtalk* analyzer = open_jtalk_argument(v[1], "open_jtalk");
    if (analyzer == nullptr) return nullptr;
    int mode = 0;
    if (!parse_acceleration_mode(v[2], "acceleration_mode", &mode)) return nullptr;
    SynthesizerOptions options;
    options.acceleration_mode = static_cast<AccelerationMode>(mode);
    if (!extract_cpu_num_threads(v[3], "cpu_num_threads", &options.cpu_num_threads)) {
      return nullptr;
    }
    // A core error becomes the Python exception, and `made` is then empty.
    std::optional<Synthesizer> made = into_py_result(Synthesizer::create(*rt, *analyzer, options));
    if (!made) return nullptr;
    // The cell is shared because pending coroutines keep their own pointer to it. The core also
    // holds the Python OpenJtalk object, which the `open_jtalk` getter returns; AnyThreadRef lets
    // the core be destroyed on a thread without the GIL.
    auto cell = std::make_shared<SynthesizerCell>(
        SynthesizerCore{std::move(*made), AnyThreadRef(PyRef::borrow(v[1]))}, kClassName);
    return new_instance<SynthesizerValue>(synthesizer_type(), std::move(cell));
  });
}

PyObject* repr_slot(PyObject* self) noexcept {
  return guard([&]() -> PyObject* {
    SynthesizerValue cell = synthesizer_receiver(self);
    if (!cell) return nullptr;
    const std::string debug =
        cell->debug_async([](const SynthesizerCore& core) { return debug_text(core.synthesizer); });
    return class_repr(kFlavour, kClassName, debug).release();
  });
}

// The close of `close` and `__aexit__`: it does not wait for the streams of the task
// that awaits it.
std::unique_ptr<AsyncClose<SynthesizerCore>> closing(PyObject* self, SynthesizerValue cell) {
  // Passed as a function, not as a value: the task that awaits the coroutine may be another than
  // the one that called `close`, so the owner cannot be settled here.
  return std::make_unique<AsyncClose<SynthesizerCore>>(PyRef::borrow(self), std::move(cell),
                                                       &current_task_owner);
}

QL_ASYNC_NOARGS(close_method) {
  return guard([&]() -> PyObject* {
    SynthesizerValue cell = synthesizer_receiver(self);
    if (!cell) return nullptr;
    return make_coroutine(kClassName, "close", closing(self, std::move(cell)));
  });
}

QL_ASYNC_NOARGS(aenter_method) {
  return guard([&]() -> PyObject* {
    SynthesizerValue cell = synthesizer_receiver(self);
    if (!cell) return nullptr;
    return closable_aenter(self, *cell);
  });
}

// Closes as `close` does; the arguments are held and ignored, so an exception of the
// block propagates.
QL_ASYNC_METHOD(aexit_method) {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"exc_type", "exc_value", "traceback"};
    static constexpr Signature kSignature{"__aexit__", kClassName, kParams, 3};
    PyObject* v[3];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    SynthesizerValue cell = synthesizer_receiver(self);
    if (!cell) return nullptr;
    auto operation = closing(self, std::move(cell));
    // The entries of `v` are borrowed from the caller, which may drop them once this call returns;
    // `hold` gives the operation its own references until the coroutine ends.
    for (PyObject* arg : v) operation->hold(PyRef::borrow(arg));
    return make_coroutine(kClassName, "__aexit__", std::move(operation));
  });
}

// Runs `get(core)` under a read of the cell, at once.
template <class Get>
PyObject* read_now(PyObject* self, Get&& get) {
  // Used by the members that answer directly instead of through a coroutine. A failed read returns
  // null with its exception set.
  SynthesizerValue cell = synthesizer_receiver(self);
  if (!cell) return nullptr;
  auto read = cell->read();
  if (!read) return nullptr;
  // The reference to the core is good only while `read` lives, that is until this return. `get`
  // must therefore build its whole Python result here and keep no pointer into the core.
  return get(**read);
}

PyObject* onnxruntime_getter(PyObject* self, void*) noexcept {
  return guard([&]() -> PyObject* {
    // Only the type of the receiver is checked. The cell is not read, so a closed synthesizer or a
    // load in progress makes no difference.
    if (!synthesizer_receiver(self)) return nullptr;
    return onnxruntime_instance();
  });
}

PyObject* open_jtalk_getter(PyObject* self, void*) noexcept {
  return guard([&] {
    return read_now(self, [](const SynthesizerCore& core) {
      // Borrow then release adds one reference and gives it to the caller; the core keeps its own.
      return PyRef::borrow(core.open_jtalk.get()).release();
    });
  });
}

PyObject* is_gpu_mode_getter(PyObject* self, void*) noexcept {
  return guard([&] {
    return read_now(self, [](const SynthesizerCore& core) {
      return bool_to_python(core.synthesizer.is_gpu_mode());
    });
  });
}

QL_ASYNC_NOARGS(metas_method) {
  return guard([&] {
    // The records are built while the read is held, from the models loaded at that moment.
    return read_now(self, [](const SynthesizerCore& core) {
      return character_metas_to_python(core.synthesizer.metas());
    });
  });
}

// The model's cell is read first, then the synthesizer's; the load runs as one pool
// job that keeps both alive.
class LoadVoiceModel final : public PendingOperation {
 public:
  // Only stores its parts. Neither cell is read until the first poll, so a coroutine that is never
  // awaited holds up no close.
  LoadVoiceModel(PyRef self, SynthesizerValue cell, PyRef model,
                 std::shared_ptr<VoiceModelFileCell> file, OnExistingVoiceModelId on_existing)
      : self_(std::move(self)),
        model_(std::move(model)),
        file_(std::move(file)),
        cell_(std::move(cell)),
        on_existing_(on_existing) {}

  PollResult poll(std::function<void()> wake) override {
    // An empty `task_` marks the first poll; later polls skip straight to the task.
    if (!task_) {
      auto file = file_->read();
      if (!file) return PollResult::failed();
      // If this read fails, the local guard of the file is released on return, and nothing has
      // been started.
      auto synthesizer = cell_->read();
      if (!synthesizer) return PollResult::failed();
      // The load is given the model file by reference out of the guard, so both reads have to
      // outlast the task.
      task_.emplace(
          load_voice_model<Pool>((**synthesizer).synthesizer.shared(), **file, on_existing_));
      // Moved into members because the load spans several polls; as locals the reads would end
      // with this one.
      synthesizer_read_.emplace(std::move(*synthesizer));
      file_read_.emplace(std::move(*file));
    }
    // Declared outside the block, so the result is still there once the GIL is held again.
    std::optional<Result<void>> loaded;
    {
      ReleaseGil unlocked;
      loaded = task_->poll(std::move(wake));
      // A finished task is destroyed here, before the two reads it relied on are let go.
      if (loaded) task_.reset();
    }
    if (!loaded) return PollResult::pending();
    // The synthesizer can be closed or read by others from here on; the read of the model file
    // stays until the result has been converted.
    synthesizer_read_.reset();
    PyObject* converted = none_or_raise(*loaded);
    file_read_.reset();
    // Null means that the conversion set a Python exception, and `failed` passes it on.
    return converted == nullptr ? PollResult::failed() : PollResult::ready(converted);
  }

  // Only the task goes; the reads and the references follow when the operation itself is
  // destroyed.
  void abandon_core() noexcept override { task_.reset(); }

  int traverse(visitproc visit, void* arg) override {
    // Just the two Python references are visited; the cells are C++ objects and are not reported
    // to the collector.
    Py_VISIT(self_.get());
    Py_VISIT(model_.get());
    return 0;
  }

 private:
  // Released from the last to the first: the load, the synthesizer's read, the cell,
  // the model's read, the model, self.
  PyRef self_;
  PyRef model_;
  std::shared_ptr<VoiceModelFileCell> file_;
  // Declared after `file_`, so the guard is released while its cell still exists;
  // `synthesizer_read_` follows `cell_` for the same reason.
  std::optional<VoiceModelFileCell::ReadGuard> file_read_;
  SynthesizerValue cell_;
  OnExistingVoiceModelId on_existing_;
  std::optional<SynthesizerCell::ReadGuard> synthesizer_read_;
  // Last, so that a load dropped halfway is gone before the reads are.
  std::optional<asyncs::Task<Result<void>>> task_;
};

QL_ASYNC_METHOD(load_voice_model_method) {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 1> kPositional = {"model"};
    static constexpr std::array<const char*, 1> kKeywordOnly = {"on_existing"};
    static constexpr Signature kSignature{"load_voice_model", kClassName, kPositional, 1,
                                          kKeywordOnly};
    std::array<PyObject*, 2> v{};
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    std::shared_ptr<VoiceModelFileCell> model = voice_model_file_argument(v[0], "model");
    if (!model) return nullptr;
    // The value used when `on_existing` is omitted: a model that is already loaded counts as an
    // error.
    OnExistingVoiceModelId on_existing = OnExistingVoiceModelId::Error;
    if (!parse_on_existing_voice_model_id(v[1], "on_existing", &on_existing)) return nullptr;
    // The receiver is looked up after the arguments, so an argument error is reported first.
    SynthesizerValue cell = synthesizer_receiver(self);
    if (!cell) return nullptr;
    // All arguments have been converted by now; what can still fail at the await is reading the
    // cells and the load itself. `v[0]` is held next to its cell, so the Python model object lives
    // as long as the operation.
    return make_coroutine(
        kClassName, "load_voice_model",
        std::make_unique<LoadVoiceModel>(PyRef::borrow(self), std::move(cell), PyRef::borrow(v[0]),
                                         std::move(model), on_existing));
  });
}

// (voice_model_id): the id; false with the error set.
bool parse_model_id(const char* member, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    VoiceModelId* id) {
  static constexpr std::array<const char*, 1> kPositional = {"voice_model_id"};
  // Not static, unlike the other signatures: the member's name differs by caller and appears in
  // the errors.
  const Signature signature{member, kClassName, kPositional, 1};
  std::array<PyObject*, 1> v{};
  if (!parse_fastcall(signature, args, nargs, kwnames, v)) return false;
  return extract_uuid(v[0], "voice_model_id", &id->value);
}

QL_ASYNC_METHOD(unload_voice_model_method) {
  // Unloads within the call and returns None, not a coroutine. Capturing `id` by reference works
  // because read_now runs the lambda before it returns.
  return guard([&]() -> PyObject* {
    VoiceModelId id;
    if (!parse_model_id("unload_voice_model", args, nargs, kwnames, &id)) return nullptr;
    return read_now(self, [&](const SynthesizerCore& core) {
      return none_or_raise(core.synthesizer.unload_voice_model(id));
    });
  });
}

QL_ASYNC_METHOD(is_loaded_voice_model_method) {
  return guard([&]() -> PyObject* {
    VoiceModelId id;
    if (!parse_model_id("is_loaded_voice_model", args, nargs, kwnames, &id)) return nullptr;
    // An id that is not loaded gives False; only a bad argument, a wrong receiver or a failed read
    // raises.
    return read_now(self, [&](const SynthesizerCore& core) {
      return bool_to_python(core.synthesizer.is_loaded_voice_model(id));
    });
  });
}

// These functions take more parameters than PyCFunction has, so the pointer is cast by way of a
// plain function type. The METH_FASTCALL and METH_KEYWORDS flags in the same entry tell the
// interpreter how to call it, and must match.
#define QL_FASTCALL(fn) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn))

// The whole method table, the groups' members included; made once.
PyMethodDef* methods() {
  // The interpreter keeps pointers to the entries themselves, so the vector may neither grow nor
  // be freed once `data()` has been handed out. All appending happens inside this initializer,
  // which runs once.
  static std::vector<PyMethodDef>* table = [] {
    auto* all = new std::vector<PyMethodDef>{
        {"close", close_method, METH_NOARGS, "close($self)\n--\n\n"},
        {"__aenter__", aenter_method, METH_NOARGS, "__aenter__($self)\n--\n\n"},
        {"__aexit__", QL_FASTCALL(aexit_method), METH_FASTCALL | METH_KEYWORDS,
         "__aexit__($self, exc_type, exc_value, traceback)\n--\n\n"},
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
    // The null entry ends the table for the interpreter. It has to stay after the three groups:
    // members appended behind it would not be found.
    all->push_back({nullptr, nullptr, 0, nullptr});
    return all;  // kept for the life of the process, as the class is
  }();
  return table->data();
}

#undef QL_FASTCALL

// The null setters make the three attributes read-only.
PyGetSetDef kGetters[] = {
    {"onnxruntime", &onnxruntime_getter, nullptr, nullptr, nullptr},
    {"open_jtalk", &open_jtalk_getter, nullptr, nullptr, nullptr},
    {"is_gpu_mode", &is_gpu_mode_getter, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* synthesizer_type() {
  // Initialized at the first call, which is also when `methods()` builds the table.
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

SynthesizerValue synthesizer_receiver(PyObject* self) {
  // The object stores a shared pointer, and the caller gets a copy. A coroutine can thus keep
  // using the cell on its own, and null tells the caller that the TypeError is set.
  SynthesizerValue* value = receiver<SynthesizerValue>(self, synthesizer_type(), kClassName);
  return value != nullptr ? *value : nullptr;
}

}  // namespace quorlith::python::asyncio
