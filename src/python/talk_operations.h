/*
 * Carries a talk call from Python to the core synthesizer and back. The argument values go through
 * `convert` into a request of C++ values, `run` passes that request to the core function for
 * `Frame::Execution`, and `to_python` turns the outcome into a Python object or an error. The
 * structs hold no state: everything is static, and what one step needs from an earlier one travels
 * in the request. `convert` has to succeed before `run`, because the style in a request has no
 * value of its own until then.
 */
#pragma once

// The talk members of `Synthesizer` (operations.h): synthesis of a query, text and
// kana to speech, audio queries and accent phrases from text and kana, and the
// re-predictions over given accent phrases. Members of one shape share a base with
// their parameters, their conversion and their result; each adds its name, its text
// signature and its core operation.

#include <Python.h>

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/api_flavour.h"
#include "python/args.h"
#include "python/operations.h"
#include "python/return_values.h"
#include "python/synthesizer_cell.h"
#include "python/talk_records.h"
#include "synthesizer/synthesizer_flavours.h"

namespace quorlith::python {

using Wav = std::vector<std::uint8_t>;

// The three converters here take the outcome by value and move it on, so a large payload such as
// the WAV bytes is not copied on the way to `result_into_py`. They make Python objects, so the GIL
// must be held.
inline PyObject* wav_to_python(Result<Wav> outcome) {
  return result_into_py(std::move(outcome), bytes_to_python);
}
inline PyObject* query_to_python(Result<AudioQuery> outcome) {
  return result_into_py(std::move(outcome), audio_query_to_python);
}
inline PyObject* phrases_to_python(Result<std::vector<AccentPhrase>> outcome) {
  return result_into_py(std::move(outcome), accent_phrases_to_python);
}

// Named arrays rather than literals, because a string literal cannot be a template argument, while
// an array with static storage can. `inline` makes them one object across translation units, so
// that a shape such as `TextShape<kTextParameter>` is the same type everywhere.
inline constexpr char kAudioQueryParameter[] = "audio_query";
inline constexpr char kTextParameter[] = "text";
inline constexpr char kKanaParameter[] = "kana";

// The keywords of the members that end in sound; only the asyncio ones take
// `cancellable`.
inline constexpr std::array<const char*, 1> kUpspeak = {"enable_interrogative_upspeak"};
// `cancellable` must stay last: `convert` reads the keywords by position, and the upspeak flag has
// to be at index 2 in both flavours.
inline constexpr std::array<const char*, 2> kUpspeakCancellable = {"enable_interrogative_upspeak",
                                                                   "cancellable"};

template <class Input>
struct SynthesisRequest {
  // Either an `AudioQuery` or the frame's text type, as `SynthesisShape` chooses.
  Input input;
  StyleId style;
  // Starts with the defaults of `SynthesisOptions`; `convert` overwrites just the options the
  // caller gave.
  SynthesisOptions options;
};

// (audio_query or text or kana, style_id, *, enable_interrogative_upspeak[, cancellable])
// → WAV bytes. `First` names the first parameter, a text when `kText`.
template <const char* First, bool kText>
struct SynthesisShape {
  static constexpr const char* kClassName = kSynthesizerClassName;
  static constexpr std::array<const char*, 2> kPositional = {First, "style_id"};
  static constexpr std::size_t kRequired = 2;
  static constexpr auto kKeywordOnly = kUpspeak;
  static constexpr auto kAsyncioKeywordOnly = kUpspeakCancellable;

  // `Frame::Text` is named even when `kText` is false, so a frame needs that type for `Synthesis`
  // too.
  template <class Frame>
  using Request = SynthesisRequest<std::conditional_t<kText, typename Frame::Text, AudioQuery>>;
  // The values come in parameter order, positional before keyword-only: 0 is the input, 1 the
  // style, 2 the upspeak flag and, for asyncio, 3 `cancellable`. The first value that fails ends
  // the conversion and may leave `out` partly filled, so a request must not be used after false.
  template <class Frame>
  static bool convert(std::span<PyObject* const> v, Request<Frame>* out) {
    // Has to be `if constexpr`: `input` has a different type in each case, and the branch not
    // taken would not compile.
    if constexpr (kText) {
      if (!extract_text_arg(v[0], First, &out->input)) return false;
    } else {
      if (!audio_query_from_py(v[0], &out->input)) return false;
    }
    if (!extract_style_id(v[1], "style_id", &out->style.value)) return false;
    // A null slot is a keyword the caller left out, which keeps the default; an explicit False is
    // converted and stored.
    if (v[2] != nullptr && !extract_bool_arg(v[2], "enable_interrogative_upspeak",
                                             &out->options.enable_interrogative_upspeak)) {
      return false;
    }
    // The other flavour declares one keyword, so its values end at index 2 and `v[3]` must not be
    // read there.
    if constexpr (Frame::kFlavour == Flavour::Asyncio) {
      if (v[3] != nullptr && !extract_bool_arg(v[3], "cancellable", &out->options.cancellable)) {
        return false;
      }
    }
    return true;
  }
  // A pointer to the shared converter, so the operations derived from this shape are used like
  // those that define `to_python` as a function.
  static constexpr auto to_python = wav_to_python;
};

struct Synthesis : SynthesisShape<kAudioQueryParameter, false> {
  static constexpr const char* kName = "synthesis";
  // The "name(...)", newline, "--" and blank line form is what CPython splits off as
  // `__text_signature__`; text in another form would be shown as plain documentation.
  static constexpr const char* kDoc =
      "synthesis($self, audio_query, style_id, *, enable_interrogative_upspeak=...)\n--\n\n";
  static constexpr const char* kAsyncioDoc =
      "synthesis($self, audio_query, style_id, *, enable_interrogative_upspeak=..., "
      "cancellable=...)\n--\n\n";
  template <class Frame>
  static auto run(const SynthesizerCore& core, Request<Frame> r) {
    // The query is moved out of the request, which `run` owns. Style and options are separate
    // members, so they can still be read in the same call. The return type is deduced because it
    // may depend on the execution.
    return synthesis<typename Frame::Execution>(core.synthesizer, std::move(r.input), r.style,
                                                r.options);
  }
};

struct Tts : SynthesisShape<kTextParameter, true> {
  static constexpr const char* kName = "tts";
  static constexpr const char* kDoc =
      "tts($self, text, style_id, *, enable_interrogative_upspeak=...)\n--\n\n";
  static constexpr const char* kAsyncioDoc =
      "tts($self, text, style_id, *, enable_interrogative_upspeak=..., cancellable=...)\n--\n\n";
  template <class Frame>
  static auto run(const SynthesizerCore& core, Request<Frame> r) {
    return tts<typename Frame::Execution>(core.synthesizer, r.input, r.style, r.options);
  }
};

// Kana is converted by the same text extraction as for `Tts`; the two differ in the parameter name
// that is passed along and in the core function called.
struct TtsFromKana : SynthesisShape<kKanaParameter, true> {
  static constexpr const char* kName = "tts_from_kana";
  static constexpr const char* kDoc =
      "tts_from_kana($self, kana, style_id, *, enable_interrogative_upspeak=...)\n--\n\n";
  static constexpr const char* kAsyncioDoc =
      "tts_from_kana($self, kana, style_id, *, enable_interrogative_upspeak=..., "
      "cancellable=...)\n--\n\n";
  template <class Frame>
  static auto run(const SynthesizerCore& core, Request<Frame> r) {
    return tts_from_kana<typename Frame::Execution>(core.synthesizer, r.input, r.style, r.options);
  }
};

template <class Text>
struct TextRequest {
  Text text;
  StyleId style;
};

// (text or kana, style_id), both required.
template <const char* First>
struct TextShape {
  static constexpr const char* kClassName = kSynthesizerClassName;
  static constexpr std::array<const char*, 2> kPositional = {First, "style_id"};
  static constexpr std::size_t kRequired = 2;

  // Follows the frame, since the text type may differ between flavours.
  template <class Frame>
  using Request = TextRequest<typename Frame::Text>;
  template <class Frame>
  static bool convert(std::span<PyObject* const> v, Request<Frame>* out) {
    // The style is looked at only after the text has converted, so when both are wrong the text is
    // the one refused.
    return extract_text_arg(v[0], First, &out->text) &&
           extract_style_id(v[1], "style_id", &out->style.value);
  }
};

// Has no keywords, so one text signature serves both flavours and there is no `kAsyncioDoc`.
struct CreateAudioQuery : TextShape<kTextParameter> {
  static constexpr const char* kName = "create_audio_query";
  static constexpr const char* kDoc = "create_audio_query($self, text, style_id)\n--\n\n";
  template <class Frame>
  static auto run(const SynthesizerCore& core, Request<Frame> r) {
    return create_audio_query<typename Frame::Execution>(core.synthesizer, r.text, r.style);
  }
  // Set here and not in `TextShape`, because operations with the same parameters return either a
  // query or accent phrases.
  static constexpr auto to_python = query_to_python;
};

struct CreateAudioQueryFromKana : TextShape<kKanaParameter> {
  static constexpr const char* kName = "create_audio_query_from_kana";
  static constexpr const char* kDoc = "create_audio_query_from_kana($self, kana, style_id)\n--\n\n";
  template <class Frame>
  static auto run(const SynthesizerCore& core, Request<Frame> r) {
    return create_audio_query_from_kana<typename Frame::Execution>(core.synthesizer, r.text,
                                                                   r.style);
  }
  static constexpr auto to_python = query_to_python;
};

struct CreateAccentPhrases : TextShape<kTextParameter> {
  static constexpr const char* kName = "create_accent_phrases";
  static constexpr const char* kDoc = "create_accent_phrases($self, text, style_id)\n--\n\n";
  template <class Frame>
  static auto run(const SynthesizerCore& core, Request<Frame> r) {
    return create_accent_phrases<typename Frame::Execution>(core.synthesizer, r.text, r.style);
  }
  // Same request as `CreateAudioQuery`, but the outcome is a list of phrases and needs the other
  // converter.
  static constexpr auto to_python = phrases_to_python;
};

struct CreateAccentPhrasesFromKana : TextShape<kKanaParameter> {
  static constexpr const char* kName = "create_accent_phrases_from_kana";
  static constexpr const char* kDoc =
      "create_accent_phrases_from_kana($self, kana, style_id)\n--\n\n";
  template <class Frame>
  static auto run(const SynthesizerCore& core, Request<Frame> r) {
    return create_accent_phrases_from_kana<typename Frame::Execution>(core.synthesizer, r.text,
                                                                      r.style);
  }
  static constexpr auto to_python = phrases_to_python;
};

struct PhrasesRequest {
  // Converted from the Python argument; the prediction works on this vector, and its result goes
  // back through `phrases_to_python`.
  std::vector<AccentPhrase> phrases;
  StyleId style;
};

// (accent_phrases, style_id) → new accent phrases: the members that predict again.
struct PhrasesShape {
  static constexpr const char* kClassName = kSynthesizerClassName;
  static constexpr std::array<const char*, 2> kPositional = {"accent_phrases", "style_id"};
  static constexpr std::size_t kRequired = 2;

  // Ignores the frame, as no text is involved, but stays a template so that `Request<Frame>` can
  // be written for any operation.
  template <class Frame>
  using Request = PhrasesRequest;
  template <class Frame>
  static bool convert(std::span<PyObject* const> v, Request<Frame>* out) {
    return accent_phrases_from_py(v[0], &out->phrases) &&
           extract_style_id(v[1], "style_id", &out->style.value);
  }
  // Shared by the whole shape, unlike in `TextShape`, since its three operations all return
  // phrases.
  static constexpr auto to_python = phrases_to_python;
};

struct ReplaceMoraData : PhrasesShape {
  static constexpr const char* kName = "replace_mora_data";
  static constexpr const char* kDoc = "replace_mora_data($self, accent_phrases, style_id)\n--\n\n";
  template <class Frame>
  static auto run(const SynthesizerCore& core, PhrasesRequest r) {
    // Moved so that the phrases, with their nested data, need not be copied for the core.
    return replace_mora_data<typename Frame::Execution>(core.synthesizer, std::move(r.phrases),
                                                        r.style);
  }
};

struct ReplacePhonemeLength : PhrasesShape {
  static constexpr const char* kName = "replace_phoneme_length";
  static constexpr const char* kDoc =
      "replace_phoneme_length($self, accent_phrases, style_id)\n--\n\n";
  template <class Frame>
  static auto run(const SynthesizerCore& core, PhrasesRequest r) {
    return replace_phoneme_length<typename Frame::Execution>(core.synthesizer, std::move(r.phrases),
                                                             r.style);
  }
};

// Differs from the two operations above in its name, signature text and core function; a change to
// the arguments or result belongs in `PhrasesShape` and reaches all three.
struct ReplaceMoraPitch : PhrasesShape {
  static constexpr const char* kName = "replace_mora_pitch";
  static constexpr const char* kDoc = "replace_mora_pitch($self, accent_phrases, style_id)\n--\n\n";
  template <class Frame>
  static auto run(const SynthesizerCore& core, PhrasesRequest r) {
    return replace_mora_pitch<typename Frame::Execution>(core.synthesizer, std::move(r.phrases),
                                                         r.style);
  }
};

}  // namespace quorlith::python
