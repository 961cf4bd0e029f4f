// The singing members of the blocking Synthesizer: frame-level queries from a score,
// their f0 and volume predicted again, and frame synthesis.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "asyncs/flavour.h"
#include "python/args.h"
#include "python/blocking/call_frame.h"
#include "python/blocking/synthesizer_cell.h"
#include "python/return_values.h"
#include "python/song_records.h"
#include "synthesizer/song/frame_synthesis.h"
#include "synthesizer/song/singing_queries.h"
#include "synthesizer/stream/synthesis_stream.h"

namespace quorlith::python::blocking {
namespace {

using asyncs::SingleTasked;

// The parsed and converted arguments of a singing member; the receiver's cell.
template <std::size_t N>
SynthesizerCell* parse(const char* member, const std::array<const char*, N>& params, PyObject* self,
                       PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       std::array<PyObject*, N>* values) {
  // N serves as both the number of parameters and the number required, so no argument of a singing
  // member may be left out: `frame_synthesis` has N = 2 and needs both.
  const Signature signature{member, "Synthesizer", params, N};
  if (!parse_fastcall(signature, args, nargs, kwnames, *values)) return nullptr;
  // Looked up only after parsing, so a wrong argument list is reported before a wrong `self`. The
  // values are still raw Python objects; each caller converts them.
  return synthesizer_receiver(self);
}

// Failure comes in two layers. An empty optional is a refused read, with its exception already
// set; an error inside the Result is turned into an exception by `into_py_result`. Both end in
// null.
PyObject* curve_or_raise(std::optional<Result<std::vector<float>>> outcome) {
  if (!outcome) return nullptr;
  std::optional<std::vector<float>> curve = into_py_result(std::move(*outcome));
  if (!curve) return nullptr;
  return f32_list_to_python(*curve);
}

QL_BLOCKING_METHOD(create_sing_frame_audio_query_method) {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 2> kParams = {"score", "style_id"};
    std::array<PyObject*, 2> v{};
    SynthesizerCell* cell =
        parse("create_sing_frame_audio_query", kParams, self, args, nargs, kwnames, &v);
    if (cell == nullptr) return nullptr;
    Score score;
    StyleId style;
    // The `||` stops at the first failure, so the style id is not looked at when the score is bad,
    // and only one exception is set.
    if (!score_from_py(v[0], &score) || !extract_style_id(v[1], "style_id", &style.value)) {
      return nullptr;
    }
    // The whole prediction runs inside the read, so a close has to wait for it. Moving the score
    // out is allowed because `under_read` runs the operation at most once.
    auto outcome = under_read(*cell, [&](const SynthesizerCore& core) {
      return create_sing_frame_audio_query<SingleTasked>(core.synthesizer.shared(),
                                                         std::move(score), style);
    });
    if (!outcome) return nullptr;
    // From here on the read is let go; the Python record is built from a query owned by this
    // frame.
    std::optional<FrameAudioQuery> query = into_py_result(std::move(*outcome));
    if (!query) return nullptr;
    return frame_audio_query_to_python(*query);
  });
}

// create_sing_frame_f0 and create_sing_frame_volume: (score, frame_audio_query, style_id).
template <class Run>
PyObject* predict_curve(const char* member, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, Run&& run) {
  // Both curve members take the same three arguments, so only the member's name and `run` differ
  // between them.
  static constexpr std::array<const char*, 3> kParams = {"score", "frame_audio_query", "style_id"};
  std::array<PyObject*, 3> v{};
  SynthesizerCell* cell = parse(member, kParams, self, args, nargs, kwnames, &v);
  if (cell == nullptr) return nullptr;
  Score score;
  FrameAudioQuery query;
  StyleId style;
  // Converted in the order of the signature; the first failure returns with its exception, before
  // the cell is read.
  if (!score_from_py(v[0], &score) || !frame_audio_query_from_py(v[1], &query) ||
      !extract_style_id(v[2], "style_id", &style.value)) {
    return nullptr;
  }
  // `run` is given the shared part of the synthesizer, and the score and query are moved into it,
  // so neither may be used after this.
  return curve_or_raise(under_read(*cell, [&](const SynthesizerCore& core) {
    return run(core.synthesizer.shared(), std::move(score), std::move(query), style);
  }));
}

QL_BLOCKING_METHOD(create_sing_frame_f0_method) {
  return guard([&]() -> PyObject* {
    // The lambda takes its arguments by value, so what `predict_curve` moves in is owned here and
    // can be moved on without a copy.
    return predict_curve("create_sing_frame_f0", self, args, nargs, kwnames,
                         [](std::shared_ptr<const SynthesizerShared> shared, Score score,
                            FrameAudioQuery query, StyleId style) {
                           return create_sing_frame_f0<SingleTasked>(
                               std::move(shared), std::move(score), std::move(query), style);
                         });
  });
}

QL_BLOCKING_METHOD(create_sing_frame_volume_method) {
  return guard([&]() -> PyObject* {
    // Returns the same type as the f0 run, which lets `curve_or_raise` serve both.
    return predict_curve("create_sing_frame_volume", self, args, nargs, kwnames,
                         [](std::shared_ptr<const SynthesizerShared> shared, Score score,
                            FrameAudioQuery query, StyleId style) {
                           return create_sing_frame_volume<SingleTasked>(
                               std::move(shared), std::move(score), std::move(query), style);
                         });
  });
}

QL_BLOCKING_METHOD(frame_synthesis_method) {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 2> kParams = {"frame_audio_query", "style_id"};
    std::array<PyObject*, 2> v{};
    SynthesizerCell* cell = parse("frame_synthesis", kParams, self, args, nargs, kwnames, &v);
    if (cell == nullptr) return nullptr;
    FrameAudioQuery query;
    StyleId style;
    if (!frame_audio_query_from_py(v[0], &query) ||
        !extract_style_id(v[1], "style_id", &style.value)) {
      return nullptr;
    }
    // The query is given up to the run and the WAV comes back as an owned vector, so the bytes
    // object can be made after the read has ended.
    auto outcome = under_read(*cell, [&](const SynthesizerCore& core) {
      return frame_synthesis<SingleTasked>(core.synthesizer.shared(), std::move(query), style);
    });
    if (!outcome) return nullptr;
    std::optional<std::vector<std::uint8_t>> wav = into_py_result(std::move(*outcome));
    if (!wav) return nullptr;
    return bytes_to_python(*wav);
  });
}

// `name` and `params` must be string literals, as they are joined at compile time:
// "frame_synthesis" with "frame_audio_query, style_id" gives "frame_synthesis($self,
// frame_audio_query, style_id)" and the `--` line, the form from which CPython takes the text
// signature.
#define QL_DEF(name, fn, params)                                           \
  PyMethodDef {                                                            \
    name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), \
        METH_FASTCALL | METH_KEYWORDS, name "($self, " params ")\n--\n\n"  \
  }

// Has no closing null entry, since it is copied into the middle of a larger table; one here would
// hide the entries after it.
const PyMethodDef kMethods[] = {
    QL_DEF("create_sing_frame_audio_query", create_sing_frame_audio_query_method,
           "score, style_id"),
    QL_DEF("create_sing_frame_f0", create_sing_frame_f0_method,
           "score, frame_audio_query, style_id"),
    QL_DEF("create_sing_frame_volume", create_sing_frame_volume_method,
           "score, frame_audio_query, style_id"),
    QL_DEF("frame_synthesis", frame_synthesis_method, "frame_audio_query, style_id"),
};

#undef QL_DEF

}  // namespace

// Must run before the class's table gets its closing null entry.
void add_singing_methods(std::vector<PyMethodDef>& methods) {
  methods.insert(methods.end(), std::begin(kMethods), std::end(kMethods));
}

}  // namespace quorlith::python::blocking
