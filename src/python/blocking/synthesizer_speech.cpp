// The talk members of the blocking Synthesizer: synthesis of queries, text and kana
// to speech, audio queries and accent phrases, and the re-predictions.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "asyncs/flavour.h"
#include "python/args.h"
#include "python/blocking/call_frame.h"
#include "python/blocking/synthesizer_cell.h"
#include "python/return_values.h"
#include "python/talk_records.h"
#include "synthesizer/synthesizer_flavours.h"

namespace quorlith::python::blocking {
namespace {

using asyncs::SingleTasked;

// Text or kana, a style id, and the keyword-only upspeak flag.
struct SpeechArgs {
  std::string_view text;
  StyleId style_id;
  SynthesisOptions options;
};

// The call frame's first three steps for a member (first, style_id, *, upspeak):
// parsing, the receiver, then `read_first` on the first argument, the style id and
// the flag. `read_first(obj)` converts the first argument.
template <class ReadFirst>
SynthesizerCell* parse_with_upspeak(const char* member, const char* first, PyObject* self,
                                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                                    ReadFirst&& read_first, StyleId* style_id,
                                    SynthesisOptions* options) {
  // Not static, since the first parameter's name changes with the member; the keyword-only list is
  // the same for all callers and can be.
  const std::array<const char*, 2> positional = {first, "style_id"};
  static constexpr std::array<const char*, 1> kKeywordOnly = {"enable_interrogative_upspeak"};
  const Signature signature{member, "Synthesizer", positional, 2, kKeywordOnly};
  // Slot 2 belongs to the keyword-only flag and stays null when the caller leaves it out; the
  // first two are required.
  std::array<PyObject*, 3> v{};
  if (!parse_fastcall(signature, args, nargs, kwnames, v)) return nullptr;
  SynthesizerCell* cell = synthesizer_receiver(self);
  // The receiver is checked before any conversion, and `read_first` runs before the style id, so
  // errors appear in the order of the parameters.
  if (cell == nullptr || !read_first(v[0])) return nullptr;
  if (!extract_style_id(v[1], "style_id", &style_id->value)) return nullptr;
  // An omitted flag skips the conversion and leaves `options` as the caller initialised it. A flag
  // that is given must convert, or the whole call fails.
  if (v[2] != nullptr && !extract_bool_arg(v[2], "enable_interrogative_upspeak",
                                           &options->enable_interrogative_upspeak)) {
    return nullptr;
  }
  // A non-null result means that all the outputs have been filled; after null they may be filled
  // in part and are not to be used.
  return cell;
}

// (first, style_id), both required.
template <class ReadFirst>
SynthesizerCell* parse_two(const char* member, const char* first, PyObject* self,
                           PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                           ReadFirst&& read_first, StyleId* style_id) {
  const std::array<const char*, 2> positional = {first, "style_id"};
  // Both of the two parameters are required and there is no keyword-only list, so an upspeak flag
  // is refused by these members.
  const Signature signature{member, "Synthesizer", positional, 2};
  std::array<PyObject*, 2> v{};
  if (!parse_fastcall(signature, args, nargs, kwnames, v)) return nullptr;
  SynthesizerCell* cell = synthesizer_receiver(self);
  // As in `parse_with_upspeak`, the first argument is converted by the caller's function, which
  // lets one parser serve texts and accent phrases.
  if (cell == nullptr || !read_first(v[0])) return nullptr;
  if (!extract_style_id(v[1], "style_id", &style_id->value)) return nullptr;
  return cell;
}

// Takes the outcome of `under_read` as it is. Empty means the cell could not be read and the
// exception is set; a Result with an error is raised by `into_py_result`; only a value reaches the
// conversion to bytes.
PyObject* wav_or_raise(std::optional<Result<std::vector<std::uint8_t>>> outcome) {
  if (!outcome) return nullptr;
  std::optional<std::vector<std::uint8_t>> wav = into_py_result(std::move(*outcome));
  if (!wav) return nullptr;
  return bytes_to_python(*wav);
}

// Also passed to `from_text` as its converter, so it has to accept the empty outcome of a refused
// read.
PyObject* query_or_raise(std::optional<Result<AudioQuery>> outcome) {
  if (!outcome) return nullptr;
  std::optional<AudioQuery> query = into_py_result(std::move(*outcome));
  if (!query) return nullptr;
  return audio_query_to_python(*query);
}

// Shared by the members that create phrases and those that predict over given ones, as both kinds
// of run yield the same Result.
PyObject* phrases_or_raise(std::optional<Result<std::vector<AccentPhrase>>> outcome) {
  if (!outcome) return nullptr;
  std::optional<std::vector<AccentPhrase>> phrases = into_py_result(std::move(*outcome));
  if (!phrases) return nullptr;
  return accent_phrases_to_python(*phrases);
}

QL_BLOCKING_METHOD(synthesis_method) {
  return guard([&]() -> PyObject* {
    // Filled by the lambda below through its reference capture while the arguments are parsed.
    AudioQuery query;
    StyleId style;
    SynthesisOptions options;
    SynthesizerCell* cell = parse_with_upspeak(
        "synthesis", "audio_query", self, args, nargs, kwnames,
        [&](PyObject* obj) { return audio_query_from_py(obj, &query); }, &style, &options);
    if (cell == nullptr) return nullptr;
    // The synthesis runs under the read and uses up the query; `under_read` calls the lambda at
    // most once, so the move leaves no second use. The bytes object is made after the read has
    // ended.
    return wav_or_raise(under_read(*cell, [&](const SynthesizerCore& core) {
      return synthesis<SingleTasked>(core.synthesizer, std::move(query), style, options);
    }));
  });
}

QL_BLOCKING_METHOD(tts_method) {
  return guard([&]() -> PyObject* {
    // A view that owns no characters. The run finishes within this call and its WAV is a separate
    // vector, so the view is not kept beyond the call's arguments.
    std::string_view text;
    StyleId style;
    SynthesisOptions options;
    SynthesizerCell* cell = parse_with_upspeak(
        "tts", "text", self, args, nargs, kwnames,
        [&](PyObject* obj) { return extract_text_arg(obj, "text", &text); }, &style, &options);
    if (cell == nullptr) return nullptr;
    return wav_or_raise(under_read(*cell, [&](const SynthesizerCore& core) {
      return tts<SingleTasked>(core.synthesizer, text, style, options);
    }));
  });
}

QL_BLOCKING_METHOD(tts_from_kana_method) {
  return guard([&]() -> PyObject* {
    std::string_view kana;
    StyleId style;
    SynthesisOptions options;
    // The name "kana" goes to both the signature and the text conversion, so parsing and
    // conversion errors speak of the same parameter.
    SynthesizerCell* cell = parse_with_upspeak(
        "tts_from_kana", "kana", self, args, nargs, kwnames,
        [&](PyObject* obj) { return extract_text_arg(obj, "kana", &kana); }, &style, &options);
    if (cell == nullptr) return nullptr;
    // Differs from `tts_method` only in the function that is run: the string is handed over as
    // kana and not as plain text.
    return wav_or_raise(under_read(*cell, [&](const SynthesizerCore& core) {
      return tts_from_kana<SingleTasked>(core.synthesizer, kana, style, options);
    }));
  });
}

// The four members from a text (`text` or `kana`) and a style.
template <class Run, class Convert>
PyObject* from_text(const char* member, const char* first, PyObject* self, PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, Run&& run, Convert&& convert) {
  // Lives in this frame and is filled during parsing; `run` gets it as a view and has returned
  // before the frame ends.
  std::string_view text;
  StyleId style;
  SynthesizerCell* cell = parse_two(
      member, first, self, args, nargs, kwnames,
      [&](PyObject* obj) { return extract_text_arg(obj, first, &text); }, &style);
  if (cell == nullptr) return nullptr;
  // `convert` is given the optional itself and not its content, so the refused read is handled
  // there. It must match what `run` returns: `query_or_raise` for an audio query,
  // `phrases_or_raise` for accent phrases.
  return convert(under_read(
      *cell, [&](const SynthesizerCore& core) { return run(core.synthesizer, text, style); }));
}

QL_BLOCKING_METHOD(create_audio_query_method) {
  return guard([&]() -> PyObject* {
    // The lambda wraps the call because the function is a template with further arguments to fix;
    // it captures nothing, as `from_text` supplies the synthesizer, text and style.
    return from_text(
        "create_audio_query", "text", self, args, nargs, kwnames,
        [](const Synthesizer& s, std::string_view text, StyleId style) {
          return create_audio_query<SingleTasked>(s, text, style);
        },
        query_or_raise);
  });
}

QL_BLOCKING_METHOD(create_audio_query_from_kana_method) {
  return guard([&]() -> PyObject* {
    // The first parameter is called `kana` here, so that is the keyword for callers who pass it by
    // name.
    return from_text(
        "create_audio_query_from_kana", "kana", self, args, nargs, kwnames,
        [](const Synthesizer& s, std::string_view kana, StyleId style) {
          return create_audio_query_from_kana<SingleTasked>(s, kana, style);
        },
        query_or_raise);
  });
}

QL_BLOCKING_METHOD(create_accent_phrases_method) {
  return guard([&]() -> PyObject* {
    // Same path as the audio query members, but with `phrases_or_raise`, so the caller gets the
    // accent phrases alone.
    return from_text(
        "create_accent_phrases", "text", self, args, nargs, kwnames,
        [](const Synthesizer& s, std::string_view text, StyleId style) {
          return create_accent_phrases<SingleTasked>(s, text, style);
        },
        phrases_or_raise);
  });
}

QL_BLOCKING_METHOD(create_accent_phrases_from_kana_method) {
  return guard([&]() -> PyObject* {
    // Combines the `kana` parameter with the phrase converter; the style id is parsed as for the
    // other three.
    return from_text(
        "create_accent_phrases_from_kana", "kana", self, args, nargs, kwnames,
        [](const Synthesizer& s, std::string_view kana, StyleId style) {
          return create_accent_phrases_from_kana<SingleTasked>(s, kana, style);
        },
        phrases_or_raise);
  });
}

// The three members that predict again over given accent phrases.
template <class Run>
PyObject* replace(const char* member, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kwnames, Run&& run) {
  // A C++ vector filled from the argument. The prediction works on it and the result is returned;
  // nothing here writes back to the objects the caller passed.
  std::vector<AccentPhrase> phrases;
  StyleId style;
  SynthesizerCell* cell = parse_two(
      member, "accent_phrases", self, args, nargs, kwnames,
      [&](PyObject* obj) { return accent_phrases_from_py(obj, &phrases); }, &style);
  if (cell == nullptr) return nullptr;
  return phrases_or_raise(under_read(*cell, [&](const SynthesizerCore& core) {
    // The vector is given up to `run`, which may change it in place without copying; it must not
    // be used afterwards.
    return run(core.synthesizer, std::move(phrases), style);
  }));
}

QL_BLOCKING_METHOD(replace_mora_data_method) {
  return guard([&]() -> PyObject* {
    // The three lambdas take the phrases by value, so each owns the vector moved in by `replace`
    // and moves it on to the core function.
    return replace("replace_mora_data", self, args, nargs, kwnames,
                   [](const Synthesizer& s, std::vector<AccentPhrase> phrases, StyleId style) {
                     return replace_mora_data<SingleTasked>(s, std::move(phrases), style);
                   });
  });
}

QL_BLOCKING_METHOD(replace_phoneme_length_method) {
  return guard([&]() -> PyObject* {
    return replace("replace_phoneme_length", self, args, nargs, kwnames,
                   [](const Synthesizer& s, std::vector<AccentPhrase> phrases, StyleId style) {
                     return replace_phoneme_length<SingleTasked>(s, std::move(phrases), style);
                   });
  });
}

QL_BLOCKING_METHOD(replace_mora_pitch_method) {
  return guard([&]() -> PyObject* {
    return replace("replace_mora_pitch", self, args, nargs, kwnames,
                   [](const Synthesizer& s, std::vector<AccentPhrase> phrases, StyleId style) {
                     return replace_mora_pitch<SingleTasked>(s, std::move(phrases), style);
                   });
  });
}

// The adjacent literals are joined, so `name` has to be a literal: "tts_from_kana" with its
// parameters begins "tts_from_kana($self, kana, style_id, *". The parameter text is not checked
// against the Signature used for parsing, so the two must be changed together.
#define QL_DEF(name, fn, params)                                           \
  PyMethodDef {                                                            \
    name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), \
        METH_FASTCALL | METH_KEYWORDS, name "($self, " params ")\n--\n\n"  \
  }

// Copied into the class's table without a closing null entry, because other groups' members
// follow.
const PyMethodDef kMethods[] = {
    QL_DEF("synthesis", synthesis_method,
           "audio_query, style_id, *, enable_interrogative_upspeak=..."),
    QL_DEF("tts", tts_method, "text, style_id, *, enable_interrogative_upspeak=..."),
    QL_DEF("tts_from_kana", tts_from_kana_method,
           "kana, style_id, *, enable_interrogative_upspeak=..."),
    QL_DEF("create_audio_query", create_audio_query_method, "text, style_id"),
    QL_DEF("create_audio_query_from_kana", create_audio_query_from_kana_method, "kana, style_id"),
    QL_DEF("create_accent_phrases", create_accent_phrases_method, "text, style_id"),
    QL_DEF("create_accent_phrases_from_kana", create_accent_phrases_from_kana_method,
           "kana, style_id"),
    QL_DEF("replace_mora_data", replace_mora_data_method, "accent_phrases, style_id"),
    QL_DEF("replace_phoneme_length", replace_phoneme_length_method, "accent_phrases, style_id"),
    QL_DEF("replace_mora_pitch", replace_mora_pitch_method, "accent_phrases, style_id"),
};

#undef QL_DEF

}  // namespace

// Appends to what is already there and keeps the order; the caller adds the closing entry after
// all groups.
void add_speech_methods(std::vector<PyMethodDef>& methods) {
  methods.insert(methods.end(), std::begin(kMethods), std::end(kMethods));
}

}  // namespace quorlith::python::blocking
