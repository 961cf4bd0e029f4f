#pragma once

// The members of `Synthesizer` as both flavours share them: the constructor, the
// repr, the getters, `metas`, the voice model members' arguments, and the method
// table, which takes the members that run one core operation (talk_operations.h,
// stream_operations.h, song_operations.h) through the flavour's frame:
//
//   PyMethodDef* methods = synthesizer_methods<Frame>({
//       method<close>("close", "close($self)\n--\n\n"), ...});   // the flavour's own
//
//   return synthesizer_class<Frame>({method<close>(...), ...});  // the whole class
//
// `Frame` is the flavour's call frame (operations.h): Frame::synthesizer_member<Op>
// runs an operation the flavour's way (on this thread, or as a coroutine), and
// Frame::synthesizer_now<Op> one that every flavour runs at the call.

#include <Python.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/infer/runtimes/onnxruntime.h"
#include "open_jtalk/open_jtalk.h"
#include "python/args.h"
#include "python/class_repr.h"
#include "python/classes.h"
#include "python/meta_records.h"
#include "python/method_table.h"
#include "python/onnxruntime_members.h"
#include "python/operations.h"
#include "python/return_values.h"
#include "python/runtime_objects.h"
#include "python/song_operations.h"
#include "python/stream_operations.h"
#include "python/synthesizer_cell.h"
#include "python/talk_operations.h"
#include "python/voice_model_file_members.h"
#include "synthesizer/synthesizer.h"

namespace quorlith::python {

// (voice_model_id): the members that look a loaded model up, at the call.
struct VoiceModelIdShape {
  static constexpr const char* kClassName = kSynthesizerClassName;
  static constexpr std::array<const char*, 1> kPositional = {"voice_model_id"};
  static constexpr std::size_t kRequired = 1;

  template <class Frame>
  using Request = VoiceModelId;
  template <class Frame>
  static bool convert(std::span<PyObject* const> v, Request<Frame>* out) {
    return extract_uuid(v[0], "voice_model_id", &out->value);
  }
};

struct UnloadVoiceModel : VoiceModelIdShape {
  static constexpr const char* kName = "unload_voice_model";
  static constexpr const char* kDoc = "unload_voice_model($self, voice_model_id)\n--\n\n";
  template <class Frame>
  static Result<void> run(const SynthesizerCore& core, Request<Frame> id) {
    return core.synthesizer.unload_voice_model(id);
  }
  static PyObject* to_python(const Result<void>& outcome) { return none_or_raise(outcome); }
};

struct IsLoadedVoiceModel : VoiceModelIdShape {
  static constexpr const char* kName = "is_loaded_voice_model";
  static constexpr const char* kDoc = "is_loaded_voice_model($self, voice_model_id)\n--\n\n";
  template <class Frame>
  static bool run(const SynthesizerCore& core, Request<Frame> id) {
    return core.synthesizer.is_loaded_voice_model(id);
  }
  static PyObject* to_python(bool loaded) { return bool_to_python(loaded); }
};

// load_voice_model(model, *, on_existing): the arguments; the frames differ (the two
// cells are read in another order per flavour).
struct LoadVoiceModel {
  static constexpr const char* kClassName = kSynthesizerClassName;
  static constexpr const char* kName = "load_voice_model";
  static constexpr std::array<const char*, 1> kPositional = {"model"};
  static constexpr std::size_t kRequired = 1;
  static constexpr std::array<const char*, 1> kKeywordOnly = {"on_existing"};
  static constexpr const char* kDoc = "load_voice_model($self, model, *, on_existing=...)\n--\n\n";

  struct Request {
    std::shared_ptr<VoiceModelFileCell> model;
    OnExistingVoiceModelId on_existing = OnExistingVoiceModelId::Error;
  };
  template <class Frame>
  static bool convert(std::span<PyObject* const> v, Request* out) {
    out->model = voice_model_file_argument(v[0], Frame::voice_model_file_type(), "model");
    return out->model && parse_on_existing_voice_model_id(v[1], "on_existing", &out->on_existing);
  }
};

template <class Frame>
struct SynthesizerMembers {
  static std::shared_ptr<SynthesizerCell>* self_cell(PyObject* self) {
    return synthesizer_receiver(self, Frame::synthesizer_type());
  }

  // Synthesizer(onnxruntime, open_jtalk, *, acceleration_mode, cpu_num_threads)
  static PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    static constexpr std::array<const char*, 2> kPositional = {"onnxruntime", "open_jtalk"};
    static constexpr std::array<const char*, 2> kKeywordOnly = {"acceleration_mode",
                                                                "cpu_num_threads"};
    static constexpr Signature kSignature{"__new__", kSynthesizerClassName, kPositional, 2,
                                          kKeywordOnly};
    ParsedArguments parsed;
    if (!parsed.parse(kSignature, args, kwargs)) return nullptr;
    std::span<PyObject* const> v = parsed.values();
    const Onnxruntime* runtime =
        onnxruntime_argument(v[0], Frame::onnxruntime_type(), "onnxruntime");
    if (runtime == nullptr) return nullptr;
    const OpenJtalk* analyzer =
        class_argument<OpenJtalk>(v[1], Frame::open_jtalk_type(), "OpenJtalk", "open_jtalk");
    if (analyzer == nullptr) return nullptr;
    AnyThreadRef open_jtalk(PyRef::borrow(v[1]));
    int mode = 0;
    if (!parse_acceleration_mode(v[2], "acceleration_mode", &mode)) return nullptr;
    SynthesizerOptions options;
    options.acceleration_mode = static_cast<AccelerationMode>(mode);
    if (!extract_cpu_num_threads(v[3], "cpu_num_threads", &options.cpu_num_threads)) {
      return nullptr;
    }
    Result<Synthesizer> made = Synthesizer::create(*runtime, *analyzer, options);
    if (!made) return raise_error(made.error());
    auto cell = std::make_shared<SynthesizerCell>(
        SynthesizerCore{std::move(*made), std::move(open_jtalk)}, kSynthesizerClassName);
    return new_instance<std::shared_ptr<SynthesizerCell>>(Frame::synthesizer_type(),
                                                          std::move(cell));
  }

  static PyObject* repr(PyObject* self) {
    std::shared_ptr<SynthesizerCell>* cell = self_cell(self);
    if (cell == nullptr) return nullptr;
    const std::string debug = (*cell)->debug(
        Frame::kFlavour, [](const SynthesizerCore& core) { return debug_text(core.synthesizer); });
    return class_repr(flavour_name(Frame::kFlavour), kSynthesizerClassName, debug).release();
  }

  // Reads no cell: the flavour's one Onnxruntime, which the constructor was given.
  static PyObject* onnxruntime(PyObject* self) {
    if (self_cell(self) == nullptr) return nullptr;
    return runtime_object_instance(Frame::kFlavour);
  }

  template <class Get>
  static PyObject* read_now(PyObject* self, Get&& get) {
    std::shared_ptr<SynthesizerCell>* cell = self_cell(self);
    if (cell == nullptr) return nullptr;
    std::optional<PyObject*> value = under_read(**cell, get);
    return value ? *value : nullptr;
  }

  static PyObject* open_jtalk(PyObject* self) {
    return read_now(self, [](const SynthesizerCore& core) {
      return PyRef::borrow(core.open_jtalk.get()).release();
    });
  }

  static PyObject* is_gpu_mode(PyObject* self) {
    return read_now(self, [](const SynthesizerCore& core) {
      return bool_to_python(core.synthesizer.is_gpu_mode());
    });
  }

  static PyObject* metas(PyObject* self) {
    // The metas are copied under the read; the Python objects are made after it.
    std::shared_ptr<SynthesizerCell>* cell = self_cell(self);
    if (cell == nullptr) return nullptr;
    auto metas =
        under_read(**cell, [](const SynthesizerCore& core) { return core.synthesizer.metas(); });
    return metas ? character_metas_to_python(*metas) : nullptr;
  }
};

// Entries for members of `Synthesizer` that run one core operation, the flavour's way.
template <class Frame, class... Ops>
void append_operations(std::vector<PyMethodDef>& table) {
  (table.push_back(method<Frame::template synthesizer_member<Ops>>(
       Ops::kName, member_doc<Ops>(Frame::kFlavour))),
   ...);
}

// The class's method table: `own` (the flavour's closing and context-manager members),
// then the shared ones. Made once; kept for the life of the process, as the class is.
template <class Frame>
PyMethodDef* synthesizer_methods(std::initializer_list<PyMethodDef> own) {
  static std::vector<PyMethodDef>* table = [own] {
    auto* all = new std::vector<PyMethodDef>(own);
    all->push_back(method<SynthesizerMembers<Frame>::metas>("metas", "metas($self)\n--\n\n"));
    all->push_back(method<Frame::load_voice_model>(LoadVoiceModel::kName, LoadVoiceModel::kDoc));
    all->push_back(method<Frame::template synthesizer_now<UnloadVoiceModel>>(
        UnloadVoiceModel::kName, UnloadVoiceModel::kDoc));
    all->push_back(method<Frame::template synthesizer_now<IsLoadedVoiceModel>>(
        IsLoadedVoiceModel::kName, IsLoadedVoiceModel::kDoc));
    append_operations<Frame, Synthesis, Tts, TtsFromKana, CreateAudioQuery,
                      CreateAudioQueryFromKana, CreateAccentPhrases, CreateAccentPhrasesFromKana,
                      ReplaceMoraData, ReplacePhonemeLength, ReplaceMoraPitch, CreateAudioFeature,
                      Render>(*all);
    all->push_back(
        method<Frame::streaming_synthesis>(StreamingSynthesis::kName, StreamingSynthesis::kDoc));
    append_operations<Frame, CreateSingFrameAudioQuery, CreateSingFrameF0, CreateSingFrameVolume,
                      FrameSynthesis>(*all);
    all->push_back(kEndOfMethods);
    return all;
  }();
  return table->data();
}

template <class Frame>
PyGetSetDef* synthesizer_getters() {
  using Members = SynthesizerMembers<Frame>;
  static PyGetSetDef getters[] = {
      getter<Members::onnxruntime>("onnxruntime"),
      getter<Members::open_jtalk>("open_jtalk"),
      getter<Members::is_gpu_mode>("is_gpu_mode"),
      kEndOfGetters,
  };
  return getters;
}

// The class of a flavour: `own` are its closing and context-manager members.
template <class Frame>
PyTypeObject* synthesizer_class(std::initializer_list<PyMethodDef> own) {
  using Members = SynthesizerMembers<Frame>;
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<std::shared_ptr<SynthesizerCell>>)},
      slot<Members::construct>(Py_tp_new),
      slot<Members::repr>(Py_tp_repr),
      {Py_tp_methods, synthesizer_methods<Frame>(own)},
      {Py_tp_getset, synthesizer_getters<Frame>()},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(cell, {"builtins.Synthesizer",
                                  "Synthesizer(onnxruntime, open_jtalk, *, acceleration_mode=..., "
                                  "cpu_num_threads=...)\n--\n\n",
                                  sizeof(Instance<std::shared_ptr<SynthesizerCell>>), true, slots});
}

}  // namespace quorlith::python
