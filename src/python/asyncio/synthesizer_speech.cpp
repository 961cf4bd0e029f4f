// The talk members of the asyncio Synthesizer: synthesis of queries, text and kana
// to speech, audio queries and accent phrases, and the re-predictions. Each converts
// its arguments at the call and runs the blocking flavour's core operation on the
// worker pool at the await.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "python/args.h"
#include "python/asyncio/call_frame.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/synthesizer_cell.h"
#include "python/return_values.h"
#include "python/talk_records.h"
#include "synthesizer/synthesizer_flavours.h"

namespace quorlith::python::asyncio {
namespace {

// Eleven Python methods are funnelled through two argument parsers and a few templates, so that
// each method supplies little more than its name, its first parameter and the core function to
// run. The parsers fill the caller's locals and return the receiver's cell, and a null cell is the
// one failure signal the callers test. The filled values then move into a coroutine, whose
// operation runs on the core and whose converter builds the Python result. Since the coroutine
// outlives the call, it owns its inputs as native values. The table at the end is what
// add_speech_methods hands out.
constexpr const char* kClassName = "Synthesizer";

using Wav = Result<std::vector<std::uint8_t>>;
using Query = Result<AudioQuery>;
using Phrases = Result<std::vector<AccentPhrase>>;

// Takes the outcome by value so that it can be moved out. On failure into_py_result has set the
// error and null carries it to Python.
PyObject* wav_to_python(Wav outcome) {
  std::optional<std::vector<std::uint8_t>> wav = into_py_result(std::move(outcome));
  if (!wav) return nullptr;
  return bytes_to_python(*wav);
}

// Same contract as wav_to_python; the by-value parameter also has to fit the converter type that
// from_text expects.
PyObject* query_to_python(Query outcome) {
  std::optional<AudioQuery> query = into_py_result(std::move(outcome));
  if (!query) return nullptr;
  return audio_query_to_python(*query);
}

// Used by the accent phrase creators and by the re-predictions, which both end in a list of
// phrases.
PyObject* phrases_to_python(Phrases outcome) {
  std::optional<std::vector<AccentPhrase>> phrases = into_py_result(std::move(outcome));
  if (!phrases) return nullptr;
  return accent_phrases_to_python(*phrases);
}

// The arguments (first, style_id, *, enable_interrogative_upspeak, cancellable) of
// the three synthesizing members, converted in that order; `read_first(obj)`
// converts the first. Then the receiver. Null with the error set.
template <class ReadFirst>
SynthesizerValue parse_synthesis(const char* member, const char* first, PyObject* self,
                                 PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                                 ReadFirst&& read_first, StyleId* style_id,
                                 SynthesisOptions* options) {
  // Not static, because the first name differs between callers: "audio_query", "text" or "kana". A
  // static array would keep the name from the first call.
  const std::array<const char*, 2> positional = {first, "style_id"};
  static constexpr std::array<const char*, 2> kKeywordOnly = {"enable_interrogative_upspeak",
                                                              "cancellable"};
  const Signature signature{member, kClassName, positional, 2, kKeywordOnly};
  // One slot per name, positionals first: 0 is the first argument, 1 the style, 2 the upspeak
  // flag, 3 cancellable. A call such as tts("a", 1, cancellable=True) leaves v[2] null and sets
  // v[3].
  std::array<PyObject*, 4> v{};
  if (!parse_fastcall(signature, args, nargs, kwnames, v)) return nullptr;
  // The callback writes into a local of the calling method, which lets this function stay unaware
  // of the argument's native type.
  if (!read_first(v[0])) return nullptr;
  if (!extract_style_id(v[1], "style_id", &style_id->value)) return nullptr;
  // A null slot means the flag was omitted, and the field keeps the value the caller's options
  // object already holds. The same goes for cancellable below.
  if (v[2] != nullptr && !extract_bool_arg(v[2], "enable_interrogative_upspeak",
                                           &options->enable_interrogative_upspeak)) {
    return nullptr;
  }
  if (v[3] != nullptr && !extract_bool_arg(v[3], "cancellable", &options->cancellable)) {
    return nullptr;
  }
  // Comes last, so a non-null result tells the caller that the arguments were converted as well.
  return synthesizer_receiver(self);
}

// (first, style_id), both required; then the receiver.
template <class ReadFirst>
SynthesizerValue parse_two(const char* member, const char* first, PyObject* self,
                           PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                           ReadFirst&& read_first, StyleId* style_id) {
  // As in parse_synthesis, the array is rebuilt on each call because the first name varies.
  const std::array<const char*, 2> positional = {first, "style_id"};
  // No keyword-only names are declared, which is what sets these members apart from the
  // synthesizing ones.
  const Signature signature{member, kClassName, positional, 2};
  std::array<PyObject*, 2> v{};
  if (!parse_fastcall(signature, args, nargs, kwnames, v)) return nullptr;
  if (!read_first(v[0])) return nullptr;
  if (!extract_style_id(v[1], "style_id", &style_id->value)) return nullptr;
  // The outputs may be partly filled when an earlier step fails, so callers must test the returned
  // cell before using them.
  return synthesizer_receiver(self);
}

QL_ASYNC_METHOD(synthesis_method) {
  return guard([&]() -> PyObject* {
    AudioQuery query;
    StyleId style;
    SynthesisOptions options;
    // Has to finish before the capture below moves query away, since the callback writes to that
    // same local.
    SynthesizerValue cell = parse_synthesis(
        "synthesis", "audio_query", self, args, nargs, kwnames,
        [&](PyObject* obj) { return audio_query_from_py(obj, &query); }, &style, &options);
    if (!cell) return nullptr;
    return make_coroutine(
        kClassName, "synthesis",
        under_read<Wav>(
            self, std::move(cell),
            [query = std::move(query), style, options](const SynthesizerCore& core) {
              // The capture is const inside this lambda, so the stored query cannot be moved from
              // here.
              return synthesis<Pool>(core.synthesizer, query, style, options);
            },
            wav_to_python));
  });
}

// tts and tts_from_kana: a text and a style.
template <class Run>
PyObject* from_text_to_wav(const char* member, const char* first, PyObject* self,
                           PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Run run) {
  // An owned string: the operation needs the text after the call has returned, so it must not
  // point into this frame.
  std::string text;
  StyleId style;
  SynthesisOptions options;
  // The parameter name is used twice, for the signature and for the text conversion, so one
  // argument keeps both in step.
  SynthesizerValue cell = parse_synthesis(
      member, first, self, args, nargs, kwnames,
      [&](PyObject* obj) { return extract_text_arg(obj, first, &text); }, &style, &options);
  if (!cell) return nullptr;
  return make_coroutine(
      kClassName, member,
      under_read<Wav>(
          self, std::move(cell),
          [text = std::move(text), style, options, run](const SynthesizerCore& core) {
            // run is stored in the coroutine by value. The callables passed in capture nothing, so
            // no reference to the calling frame goes along with them.
            return run(core.synthesizer, text, style, options);
          },
          wav_to_python));
}

QL_ASYNC_METHOD(tts_method) {
  return guard([&] {
    return from_text_to_wav(
        "tts", "text", self, args, nargs, kwnames,
        [](const Synthesizer& s, const std::string& text, StyleId style, SynthesisOptions options) {
          // The wrapper fixes the Pool flavour and gives from_text_to_wav a plain callable to
          // store.
          return tts<Pool>(s, text, style, options);
        });
  });
}

QL_ASYNC_METHOD(tts_from_kana_method) {
  return guard([&] {
    return from_text_to_wav(
        "tts_from_kana", "kana", self, args, nargs, kwnames,
        [](const Synthesizer& s, const std::string& kana, StyleId style, SynthesisOptions options) {
          // Same path as tts; only the reading of the string differs, as kana here.
          return tts_from_kana<Pool>(s, kana, style, options);
        });
  });
}

// The four members from a text (`text` or `kana`) and a style.
template <class T, class Run>
PyObject* from_text(const char* member, const char* first, PyObject* self, PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, Run run, PyObject* (*convert)(T)) {
  std::string text;
  StyleId style;
  // These members build queries or phrases rather than audio, so they take no synthesis options
  // and go through parse_two.
  SynthesizerValue cell = parse_two(
      member, first, self, args, nargs, kwnames,
      [&](PyObject* obj) { return extract_text_arg(obj, first, &text); }, &style);
  if (!cell) return nullptr;
  // T is the whole Result type, not its content. The operation must return exactly what convert
  // takes, so the caller names T once and both sides follow it.
  return make_coroutine(kClassName, member,
                        under_read<T>(
                            self, std::move(cell),
                            [text = std::move(text), style, run](const SynthesizerCore& core) {
                              return run(core.synthesizer, text, style);
                            },
                            convert));
}

QL_ASYNC_METHOD(create_audio_query_method) {
  return guard([&] {
    return from_text<Query>(
        "create_audio_query", "text", self, args, nargs, kwnames,
        [](const Synthesizer& s, const std::string& text, StyleId style) {
          // Returns a query outcome, matching the Query given to from_text and the parameter of
          // query_to_python. A mismatch would not compile.
          return create_audio_query<Pool>(s, text, style);
        },
        query_to_python);
  });
}

QL_ASYNC_METHOD(create_audio_query_from_kana_method) {
  return guard([&] {
    return from_text<Query>(
        "create_audio_query_from_kana", "kana", self, args, nargs, kwnames,
        [](const Synthesizer& s, const std::string& kana, StyleId style) {
          // The parameter is published to Python as "kana", so callers who pass it by keyword must
          // use that name and not "text".
          return create_audio_query_from_kana<Pool>(s, kana, style);
        },
        query_to_python);
  });
}

QL_ASYNC_METHOD(create_accent_phrases_method) {
  return guard([&] {
    return from_text<Phrases>(
        "create_accent_phrases", "text", self, args, nargs, kwnames,
        [](const Synthesizer& s, const std::string& text, StyleId style) {
          // Yields phrases rather than a full query, hence the other result type and converter.
          return create_accent_phrases<Pool>(s, text, style);
        },
        phrases_to_python);
  });
}

QL_ASYNC_METHOD(create_accent_phrases_from_kana_method) {
  return guard([&] {
    return from_text<Phrases>(
        "create_accent_phrases_from_kana", "kana", self, args, nargs, kwnames,
        [](const Synthesizer& s, const std::string& kana, StyleId style) {
          // The kana counterpart, sharing the same converter so that both return the same Python
          // shape.
          return create_accent_phrases_from_kana<Pool>(s, kana, style);
        },
        phrases_to_python);
  });
}

// The three members that predict again over given accent phrases.
template <class Run>
PyObject* replace(const char* member, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kwnames, Run run) {
  std::vector<AccentPhrase> phrases;
  StyleId style;
  // The first name is fixed here, unlike in from_text, because each caller of this template takes
  // accent phrases.
  SynthesizerValue cell = parse_two(
      member, "accent_phrases", self, args, nargs, kwnames,
      [&](PyObject* obj) { return accent_phrases_from_py(obj, &phrases); }, &style);
  if (!cell) return nullptr;
  return make_coroutine(
      kClassName, member,
      under_read<Phrases>(
          self, std::move(cell),
          [phrases = std::move(phrases), style, run](const SynthesizerCore& core) {
            // run takes the vector by value while the capture is const, so the phrases are copied
            // here and the prediction works on that copy.
            return run(core.synthesizer, phrases, style);
          },
          phrases_to_python));
}

QL_ASYNC_METHOD(replace_mora_data_method) {
  return guard([&] {
    return replace("replace_mora_data", self, args, nargs, kwnames,
                   [](const Synthesizer& s, std::vector<AccentPhrase> phrases, StyleId style) {
                     // This moves the lambda's own parameter, so the one copy made in replace is
                     // the only one needed on this side.
                     return replace_mora_data<Pool>(s, std::move(phrases), style);
                   });
  });
}

QL_ASYNC_METHOD(replace_phoneme_length_method) {
  return guard([&] {
    return replace("replace_phoneme_length", self, args, nargs, kwnames,
                   [](const Synthesizer& s, std::vector<AccentPhrase> phrases, StyleId style) {
                     // Same hand-over as replace_mora_data; the member name and core function are
                     // the only differences.
                     return replace_phoneme_length<Pool>(s, std::move(phrases), style);
                   });
  });
}

QL_ASYNC_METHOD(replace_mora_pitch_method) {
  return guard([&] {
    return replace("replace_mora_pitch", self, args, nargs, kwnames,
                   [](const Synthesizer& s, std::vector<AccentPhrase> phrases, StyleId style) {
                     // The style is passed by value along with the moved phrases, so nothing here
                     // refers back to the coroutine's captures.
                     return replace_mora_pitch<Pool>(s, std::move(phrases), style);
                   });
  });
}

// The name is pasted into the docstring as well, because CPython recognises a text signature only
// if it begins with the method's own name. The flags must stay in line with the four-parameter
// form of QL_ASYNC_METHOD functions.
#define QL_DEF(name, fn, params)                                           \
  PyMethodDef {                                                            \
    name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), \
        METH_FASTCALL | METH_KEYWORDS, name "($self, " params ")\n--\n\n"  \
  }

// The parameter strings are documentation only. Changing a name or a default here does not change
// parsing, so keep them in step with the signatures above by hand.
const PyMethodDef kMethods[] = {
    QL_DEF("synthesis", synthesis_method,
           "audio_query, style_id, *, enable_interrogative_upspeak=..., cancellable=..."),
    QL_DEF("tts", tts_method,
           "text, style_id, *, enable_interrogative_upspeak=..., cancellable=..."),
    QL_DEF("tts_from_kana", tts_from_kana_method,
           "kana, style_id, *, enable_interrogative_upspeak=..., cancellable=..."),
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

// Appends and leaves earlier entries alone, so several groups of methods can be gathered in one
// vector.
void add_speech_methods(std::vector<PyMethodDef>& methods) {
  methods.insert(methods.end(), std::begin(kMethods), std::end(kMethods));
}

}  // namespace quorlith::python::asyncio
