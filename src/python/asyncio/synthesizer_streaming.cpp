// The audio feature members of the asyncio Synthesizer: features of queries,
// rendering of frame ranges, and streams of segments.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "python/args.h"
#include "python/asyncio/call_frame.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/synthesis_stream_object.h"
#include "python/asyncio/synthesizer_cell.h"
#include "python/asyncio/task_owner.h"
#include "python/audio_feature_classes.h"
#include "python/return_values.h"
#include "python/talk_records.h"
#include "synthesizer/stream/audio_feature_flavours.h"
#include "synthesizer/stream/stream_frames.h"
#include "synthesizer/talk/decoder_feature.h"

namespace quorlith::python::asyncio {
namespace {

// Audio can be produced here in stages: a query becomes a feature, a feature or a slice of it is
// rendered to bytes, or a stream delivers the audio in segments. The feature and render members
// run one operation through under_read, like the other coroutines of the class. Streaming works
// differently: it validates the range at the await, reads the cell just long enough to take the
// shared part, and then prepares the stream. The finished stream object carries a hold on the cell
// in the name of the task that awaited it.
constexpr const char* kClassName = "Synthesizer";
constexpr double kDefaultStartOffset = 0.0;
// In seconds, and used when the caller omits segment_length. The published signature shows only
// "...", so this value is not visible from there.
constexpr double kDefaultSegmentLength = 0.3;

QL_ASYNC_METHOD(create_audio_feature_method) {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 2> kPositional = {"audio_query", "style_id"};
    static constexpr std::array<const char*, 1> kKeywordOnly = {"enable_interrogative_upspeak"};
    static constexpr Signature kSignature{"create_audio_feature", kClassName, kPositional, 2,
                                          kKeywordOnly};
    std::array<PyObject*, 3> v{};
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    AudioQuery query;
    if (!audio_query_from_py(v[0], &query)) return nullptr;
    StyleId style;
    if (!extract_style_id(v[1], "style_id", &style.value)) return nullptr;
    // Upspeak is on unless the caller turns it off; an omitted flag leaves v[2] null and this
    // value in place.
    bool upspeak = true;
    if (v[2] != nullptr && !extract_bool_arg(v[2], "enable_interrogative_upspeak", &upspeak)) {
      return nullptr;
    }
    SynthesizerValue cell = synthesizer_receiver(self);
    if (!cell) return nullptr;
    return make_coroutine(
        kClassName, "create_audio_feature",
        under_read<Result<AudioFeature>>(
            self, std::move(cell),
            [query = std::move(query), style, upspeak](const SynthesizerCore& core) {
              // Passes the shared part instead of the synthesizer itself, so the operation can own
              // a reference to what it needs.
              return create_audio_feature<Pool>(core.synthesizer.shared(), query, style, upspeak);
            },
            [](Result<AudioFeature> outcome) -> PyObject* {
              std::optional<AudioFeature> feature = into_py_result(std::move(outcome));
              if (!feature) return nullptr;
              // The feature is moved into the Python object, which saves a copy of its data.
              return new_py_audio_feature(std::move(*feature));
            }));
  });
}

QL_ASYNC_METHOD(render_method) {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 1> kPositional = {"audio"};
    static constexpr Signature kSignature{"render", kClassName, kPositional, 1};
    std::array<PyObject*, 1> v{};
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    // A whole feature and a slice of one both reduce to this pair of a feature and a frame range,
    // so rendering needs no separate case for either.
    AudioFeatureRange audio;
    if (!extract_audio_feature_or_slice(v[0], "audio", &audio)) return nullptr;
    SynthesizerValue cell = synthesizer_receiver(self);
    if (!cell) return nullptr;
    return make_coroutine(kClassName, "render",
                          under_read<Result<std::vector<std::uint8_t>>>(
                              self, std::move(cell),
                              [audio = std::move(audio)](const SynthesizerCore& core) {
                                // Only the frames in the range are asked for, while the complete
                                // feature is passed along with them.
                                return render_audio_feature<Pool>(core.synthesizer.shared(),
                                                                  audio.feature, audio.frames);
                              },
                              [](Result<std::vector<std::uint8_t>> outcome) -> PyObject* {
                                std::optional<std::vector<std::uint8_t>> pcm =
                                    into_py_result(std::move(outcome));
                                if (!pcm) return nullptr;
                                return bytes_to_python(*pcm);
                              }));
  });
}

using Made = Result<SynthesisStream<Pool>>;

QL_ASYNC_METHOD(streaming_synthesis_method) {
  return guard([&]() -> PyObject* {
    static constexpr std::array<const char*, 2> kPositional = {"audio_query", "style_id"};
    static constexpr std::array<const char*, 3> kKeywordOnly = {"start_offset", "segment_length",
                                                                "enable_interrogative_upspeak"};
    static constexpr Signature kSignature{"streaming_synthesis", kClassName, kPositional, 2,
                                          kKeywordOnly};
    // Two positional slots, then the keyword-only ones in declared order: v[2] start_offset, v[3]
    // segment_length, v[4] upspeak.
    std::array<PyObject*, 5> v{};
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    // Resolved before the arguments are converted, unlike in the two members above, so a receiver
    // error wins over a bad query or style here.
    SynthesizerValue cell = synthesizer_receiver(self);
    if (!cell) return nullptr;
    AudioQuery query;
    if (!audio_query_from_py(v[0], &query)) return nullptr;
    StyleId style;
    if (!extract_style_id(v[1], "style_id", &style.value)) return nullptr;
    double start_offset = 0;
    double segment_length = 0;
    bool upspeak = true;
    // The two offsets are handed over even when their slot is null, together with the default to
    // use. The flag has no such helper and needs its own null test.
    if (!extract_optional_seconds(v[2], "start_offset", kDefaultStartOffset, &start_offset) ||
        !extract_optional_seconds(v[3], "segment_length", kDefaultSegmentLength, &segment_length) ||
        (v[4] != nullptr && !extract_bool_arg(v[4], "enable_interrogative_upspeak", &upspeak))) {
      return nullptr;
    }
    // At the await: the range, then the cell, read only to take the shared part, so
    // that a close started meanwhile is not held up by the precomputation.
    auto open = [cell, query = std::move(query), style, start_offset, segment_length,
                 upspeak]() -> std::optional<Opened<Made>> {
      // The length of the query depends on upspeak, so the flag used here must be the one given to
      // create_synthesis_stream below. Otherwise the range would be worked out against a different
      // length.
      auto frames =
          to_stream_frames(start_offset, segment_length, query_frame_length(query, upspeak));
      if (!frames) {
        // The error is set by hand because it does not pass through into_py_result; the empty
        // optional then reports the failure.
        raise_value_error(frames.error()->message());
        return std::nullopt;
      }
      std::shared_ptr<const SynthesizerShared> shared;
      {
        // The read ends with this block, while shared is declared outside it and lives on. Moving
        // the stream creation in here would keep the cell read for the whole precomputation.
        auto read = cell->read();
        if (!read) return std::nullopt;
        shared = (**read).synthesizer.shared();
      }
      return Opened<Made>{nullptr, create_synthesis_stream<Pool>(std::move(shared), query, style,
                                                                 *frames, upspeak)};
    };
    // The stream's hold on the cell belongs to the task that awaited it.
    auto finish = [cell](Made made) -> PyObject* {
      std::optional<SynthesisStream<Pool>> stream = into_py_result(std::move(made));
      if (!stream) return nullptr;
      // The owner is looked up here and not when the method is called, since a coroutine can be
      // created in one task and awaited in another.
      return new_synthesis_stream(std::move(*stream), cell->try_hold(current_task_owner()));
    };
    // Built directly instead of through under_read, because open has to end its read before the
    // slow part starts. Both callbacks hold their own copy of cell, so moving one leaves the other
    // usable.
    return make_coroutine(kClassName, "streaming_synthesis",
                          std::make_unique<TaskOperation<Made>>(
                              PyRef::borrow(self), std::move(open), std::move(finish)));
  });
}

// Adjacent literals are joined by the compiler, so a params argument may span several lines, as it
// does for streaming_synthesis.
#define QL_DEF(name, fn, params)                                           \
  PyMethodDef {                                                            \
    name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), \
        METH_FASTCALL | METH_KEYWORDS, name "($self, " params ")\n--\n\n"  \
  }

// Optional parameters are written after "*" to mirror the keyword-only lists in the signatures.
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

// The rows are copied, so the caller may grow or reorder its vector without affecting kMethods.
void add_streaming_methods(std::vector<PyMethodDef>& methods) {
  methods.insert(methods.end(), std::begin(kMethods), std::end(kMethods));
}

}  // namespace quorlith::python::asyncio
