// The singing members of the asyncio Synthesizer: frame-level queries from a score,
// their f0 and volume predicted again, and frame synthesis (whose decoder run is
// cancellable on request).

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "python/args.h"
#include "python/asyncio/call_frame.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/synthesizer_cell.h"
#include "python/return_values.h"
#include "python/song_records.h"
#include "synthesizer/song/frame_synthesis.h"
#include "synthesizer/song/singing_queries.h"
#include "synthesizer/stream/synthesis_stream.h"

namespace quorlith::python::asyncio {
namespace {

// These methods turn Python arguments into native values, resolve the receiver, and pack both into
// a coroutine. Bad arguments therefore raise from the call itself, before there is anything to
// await. The coroutine carries two callbacks: one starts the pool operation on the synthesizer
// core, the other turns its outcome into a Python object. A null return at any stage means that a
// Python error is set. The f0 and volume members share one template, since they differ only in
// their name and the core function they run. The table at the end carries the methods to
// add_singing_methods.
constexpr const char* kClassName = "Synthesizer";

using Curve = Result<std::vector<float>>;
using Wav = Result<std::vector<std::uint8_t>>;

// Serves both f0 and volume, since each yields a list of floats. An empty optional means
// into_py_result has already set the Python error, so null just passes it on.
PyObject* curve_to_python(Curve outcome) {
  std::optional<std::vector<float>> curve = into_py_result(std::move(outcome));
  if (!curve) return nullptr;
  return f32_list_to_python(*curve);
}

QL_ASYNC_METHOD(create_sing_frame_audio_query_method) {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 2> kParams = {"score", "style_id"};
    static constexpr Signature kSignature{"create_sing_frame_audio_query", kClassName, kParams, 2};
    // Slots start null and are filled in the order of kParams: v[0] is the score, v[1] the style.
    std::array<PyObject*, 2> v{};
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    Score score;
    StyleId style;
    // Conversion stops at the first failure, so with two bad arguments the error is about the
    // score.
    if (!score_from_py(v[0], &score) || !extract_style_id(v[1], "style_id", &style.value)) {
      return nullptr;
    }
    // Resolved after the arguments, so a bad argument is reported ahead of a receiver that cannot
    // be used.
    SynthesizerValue cell = synthesizer_receiver(self);
    if (!cell) return nullptr;
    return make_coroutine(
        kClassName, "create_sing_frame_audio_query",
        under_read<Result<FrameAudioQuery>>(
            self, std::move(cell),
            [score = std::move(score), style](const SynthesizerCore& core) {
              // The lambda owns its score because it runs after this method has returned and its
              // locals are gone.
              return create_sing_frame_audio_query<Pool>(core.synthesizer.shared(), score, style);
            },
            [](Result<FrameAudioQuery> outcome) -> PyObject* {
              std::optional<FrameAudioQuery> query = into_py_result(std::move(outcome));
              if (!query) return nullptr;
              return frame_audio_query_to_python(*query);
            }));
  });
}

// create_sing_frame_f0 and create_sing_frame_volume: (score, frame_audio_query, style_id).
template <class Run>
PyObject* predict_curve(const char* member, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, Run run) {
  static constexpr std::array<const char*, 3> kParams = {"score", "frame_audio_query", "style_id"};
  // Built on each call because the member name is a runtime parameter; only the parameter names
  // can be static.
  const Signature signature{member, kClassName, kParams, 3};
  std::array<PyObject*, 3> v{};
  if (!parse_fastcall(signature, args, nargs, kwnames, v)) return nullptr;
  Score score;
  FrameAudioQuery query;
  StyleId style;
  if (!score_from_py(v[0], &score) || !frame_audio_query_from_py(v[1], &query) ||
      !extract_style_id(v[2], "style_id", &style.value)) {
    return nullptr;
  }
  SynthesizerValue cell = synthesizer_receiver(self);
  if (!cell) return nullptr;
  return make_coroutine(kClassName, member,
                        under_read<Curve>(
                            self, std::move(cell),
                            [score = std::move(score), query = std::move(query), style,
                             run](const SynthesizerCore& core) {
                              // The captures are const here and run takes its score and query by
                              // value, so each is copied and the stored ones stay whole.
                              return run(core.synthesizer.shared(), score, query, style);
                            },
                            curve_to_python));
}

QL_ASYNC_METHOD(create_sing_frame_f0_method) {
  return guard([&] {
    return predict_curve("create_sing_frame_f0", self, args, nargs, kwnames,
                         [](std::shared_ptr<const SynthesizerShared> shared, Score score,
                            FrameAudioQuery query, StyleId style) {
                           // The parameters are this lambda's own copies, so they can be moved on
                           // without touching what predict_curve captured.
                           return create_sing_frame_f0<Pool>(std::move(shared), std::move(score),
                                                             std::move(query), style);
                         });
  });
}

QL_ASYNC_METHOD(create_sing_frame_volume_method) {
  return guard([&] {
    // The name goes into both the signature and the coroutine, so it has to agree with the entry
    // in kMethods.
    return predict_curve("create_sing_frame_volume", self, args, nargs, kwnames,
                         [](std::shared_ptr<const SynthesizerShared> shared, Score score,
                            FrameAudioQuery query, StyleId style) {
                           return create_sing_frame_volume<Pool>(
                               std::move(shared), std::move(score), std::move(query), style);
                         });
  });
}

QL_ASYNC_METHOD(frame_synthesis_method) {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 2> kParams = {"frame_audio_query", "style_id"};
    static constexpr std::array<const char*, 1> kKeywordOnly = {"cancellable"};
    static constexpr Signature kSignature{"frame_synthesis", kClassName, kParams, 2, kKeywordOnly};
    // Two positional slots and then one keyword-only slot; the size must grow with either list.
    // With cancellable=True the value lands in v[2]; without it v[2] stays null.
    std::array<PyObject*, 3> v{};
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    FrameAudioQuery query;
    StyleId style;
    bool cancellable = false;
    // The null test must come before the extraction: an omitted cancellable skips it and keeps the
    // false set above.
    if (!frame_audio_query_from_py(v[0], &query) ||
        !extract_style_id(v[1], "style_id", &style.value) ||
        (v[2] != nullptr && !extract_bool_arg(v[2], "cancellable", &cancellable))) {
      return nullptr;
    }
    SynthesizerValue cell = synthesizer_receiver(self);
    if (!cell) return nullptr;
    return make_coroutine(
        kClassName, "frame_synthesis",
        under_read<Wav>(
            self, std::move(cell),
            [query = std::move(query), style, cancellable](const SynthesizerCore& core) {
              return frame_synthesis<Pool>(core.synthesizer.shared(), query, style, cancellable);
            },
            [](Wav outcome) -> PyObject* {
              std::optional<std::vector<std::uint8_t>> wav = into_py_result(std::move(outcome));
              if (!wav) return nullptr;
              return bytes_to_python(*wav);
            }));
  });
}

// The flags make CPython call fn with an argument array, a count and keyword names, so they must
// match the function's real shape, which the casts hide from the compiler. The docstring starts
// with the method name and ends its first part with the "--" marker, the form from which CPython
// derives __text_signature__.
#define QL_DEF(name, fn, params)                                           \
  PyMethodDef {                                                            \
    name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), \
        METH_FASTCALL | METH_KEYWORDS, name "($self, " params ")\n--\n\n"  \
  }

// There is no null terminator row: these rows join a longer list, and CPython would stop reading
// at it.
const PyMethodDef kMethods[] = {
    QL_DEF("create_sing_frame_audio_query", create_sing_frame_audio_query_method,
           "score, style_id"),
    QL_DEF("create_sing_frame_f0", create_sing_frame_f0_method,
           "score, frame_audio_query, style_id"),
    QL_DEF("create_sing_frame_volume", create_sing_frame_volume_method,
           "score, frame_audio_query, style_id"),
    QL_DEF("frame_synthesis", frame_synthesis_method,
           "frame_audio_query, style_id, *, cancellable=..."),
};

#undef QL_DEF

}  // namespace

// Copies the rows. The name and docstring pointers stay valid in the copies because they point to
// string literals.
void add_singing_methods(std::vector<PyMethodDef>& methods) {
  methods.insert(methods.end(), std::begin(kMethods), std::end(kMethods));
}

}  // namespace quorlith::python::asyncio
