// The audio feature members of the blocking Synthesizer: features of queries,
// rendering of frame ranges, and streams of segments.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "asyncs/flavour.h"
#include "python/args.h"
#include "python/audio_feature_classes.h"
#include "python/blocking/call_frame.h"
#include "python/blocking/synthesis_stream_object.h"
#include "python/blocking/synthesizer_cell.h"
#include "python/return_values.h"
#include "python/talk_records.h"
#include "synthesizer/stream/audio_feature_flavours.h"
#include "synthesizer/stream/stream_frames.h"
#include "synthesizer/talk/decoder_feature.h"

namespace quorlith::python::blocking {
namespace {

using asyncs::SingleTasked;

// In seconds. Together with the next constant, this makes a call that names neither option ask for
// a segment 0.3 seconds long, starting at 0.0.
constexpr double kDefaultStartOffset = 0.0;
constexpr double kDefaultSegmentLength = 0.3;

// Arguments are parsed and converted before the cell is read, so a bad query or style id is
// reported without entering the read at all. The computation then runs inside the read.
QL_BLOCKING_METHOD(create_audio_feature_method) {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 2> kPositional = {"audio_query", "style_id"};
    static constexpr std::array<const char*, 1> kKeywordOnly = {"enable_interrogative_upspeak"};
    static constexpr Signature kSignature{"create_audio_feature", "Synthesizer", kPositional, 2,
                                          kKeywordOnly};
    // Slots follow the signature: the two positional parameters first, then the keyword-only one.
    // v[2] is null when the caller leaves the keyword out, and upspeak then keeps its true.
    std::array<PyObject*, 3> v{};
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    SynthesizerCell* cell = synthesizer_receiver(self);
    if (cell == nullptr) return nullptr;
    AudioQuery query;
    if (!audio_query_from_py(v[0], &query)) return nullptr;
    StyleId style;
    if (!extract_style_id(v[1], "style_id", &style.value)) return nullptr;
    bool upspeak = true;
    if (v[2] != nullptr && !extract_bool_arg(v[2], "enable_interrogative_upspeak", &upspeak)) {
      return nullptr;
    }
    // The query is moved into the computation, so it must not be used after this call.
    auto outcome = under_read(*cell, [&](const SynthesizerCore& core) {
      return create_audio_feature<SingleTasked>(core.synthesizer.shared(), std::move(query), style,
                                                upspeak);
    });
    // Failure has two layers. An empty outcome means the read itself failed, while an outcome that
    // holds an error is turned into a Python exception by into_py_result. Both must be checked
    // before the feature is dereferenced.
    if (!outcome) return nullptr;
    std::optional<AudioFeature> feature = into_py_result(std::move(*outcome));
    if (!feature) return nullptr;
    return new_py_audio_feature(std::move(*feature));
  });
}

QL_BLOCKING_METHOD(render_method) {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 1> kPositional = {"audio"};
    static constexpr Signature kSignature{"render", "Synthesizer", kPositional, 1};
    std::array<PyObject*, 1> v{};
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    SynthesizerCell* cell = synthesizer_receiver(self);
    if (cell == nullptr) return nullptr;
    AudioFeatureRange audio;
    // A whole feature and a slice of one both end up as a feature plus a frame range, so the
    // rendering below needs no separate case for either.
    if (!extract_audio_feature_or_slice(v[0], "audio", &audio)) return nullptr;
    auto outcome = under_read(*cell, [&](const SynthesizerCore& core) {
      return render_audio_feature<SingleTasked>(core.synthesizer.shared(), audio.feature,
                                                audio.frames);
    });
    if (!outcome) return nullptr;
    std::optional<std::vector<std::uint8_t>> pcm = into_py_result(std::move(*outcome));
    if (!pcm) return nullptr;
    // The rendered bytes are local to this call, so the Python object has to be made before they
    // go out of scope.
    return bytes_to_python(*pcm);
  });
}

// Works in three steps: check the requested range against the query's length, take the shared part
// out of the cell under a short read, then build the stream outside that read. The precomputation
// happens in the last step, before the Python object exists.
QL_BLOCKING_METHOD(streaming_synthesis_method) {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 2> kPositional = {"audio_query", "style_id"};
    static constexpr std::array<const char*, 3> kKeywordOnly = {"start_offset", "segment_length",
                                                                "enable_interrogative_upspeak"};
    static constexpr Signature kSignature{"streaming_synthesis", "Synthesizer", kPositional, 2,
                                          kKeywordOnly};
    std::array<PyObject*, 5> v{};
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    // An owning receiver, unlike the plain pointer in the two methods above, because the cell is
    // used again after the stream has been built.
    SynthesizerValue cell = synthesizer_receiver_owned(self);
    if (!cell) return nullptr;
    AudioQuery query;
    if (!audio_query_from_py(v[0], &query)) return nullptr;
    StyleId style;
    if (!extract_style_id(v[1], "style_id", &style.value)) return nullptr;
    double start_offset = 0;
    double segment_length = 0;
    bool upspeak = true;
    // The chain stops at the first failure, so the exception concerns the earliest bad option in
    // this order. The upspeak value read here serves both the frame count and the synthesis, which
    // keeps the checked length and the synthesized query in step.
    if (!extract_optional_seconds(v[2], "start_offset", kDefaultStartOffset, &start_offset) ||
        !extract_optional_seconds(v[3], "segment_length", kDefaultSegmentLength, &segment_length) ||
        (v[4] != nullptr && !extract_bool_arg(v[4], "enable_interrogative_upspeak", &upspeak))) {
      return nullptr;
    }
    // The range is checked before the synthesizer is looked at.
    auto frames =
        to_stream_frames(start_offset, segment_length, query_frame_length(query, upspeak));
    // A bad range becomes a ValueError here, ahead of any error about the synthesizer. The frame
    // count had to be taken before this point, as the query is moved away further down.
    if (!frames) return raise_value_error(frames.error()->message());

    // The stream keeps the shared part, not the cell: a close started from here on
    // is not held up by the precomputation.
    std::optional<std::shared_ptr<const SynthesizerShared>> shared = under_read(
        *cell, [](const SynthesizerCore& core) -> std::shared_ptr<const SynthesizerShared> {
          return core.synthesizer.shared();
        });
    if (!shared) return nullptr;
    std::optional<SynthesisStream<SingleTasked>> stream =
        into_py_result(create_synthesis_stream<SingleTasked>(std::move(*shared), std::move(query),
                                                             style, *frames, upspeak));
    if (!stream) return nullptr;
    // The hold is requested last, when no read is in force, so a close may already have begun by
    // now. The stream object receives the result along with the stream.
    return new_synthesis_stream(std::move(*stream), cell->try_hold());
  });
}

// Adjacent literals are joined, so name and params must be string literals: render gives
// "render($self, audio)\n--\n\n", the form from which CPython takes __text_signature__. The cast
// goes through void (*)() because these functions take more parameters than PyCFunction declares.
#define QL_DEF(name, fn, params)                                           \
  PyMethodDef {                                                            \
    name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), \
        METH_FASTCALL | METH_KEYWORDS, name "($self, " params ")\n--\n\n"  \
  }

// There is no null entry at the end, since these rows are appended to a longer list.
const PyMethodDef kMethods[] = {
    QL_DEF("create_audio_feature", create_audio_feature_method,
           "audio_query, style_id, *, enable_interrogative_upspeak=..."),
    QL_DEF("render", render_method, "audio"),
    QL_DEF("streaming_synthesis", streaming_synthesis_method,
           "audio_query, style_id, *, start_offset=..., segment_length=..., "
           "enable_interrogative_upspeak=..."),
};

#undef QL_DEF

}  // namespace

// Copies the rows; their names and docs point to string literals, so the copies stay valid.
// CPython stops reading at a null entry, so the terminator must be added after this call, not
// before.
void add_streaming_methods(std::vector<PyMethodDef>& methods) {
  methods.insert(methods.end(), std::begin(kMethods), std::end(kMethods));
}

}  // namespace quorlith::python::blocking
