/*
 * Implements the module-level functions as thin adapters between Python objects and the engine.
 * Each one parses its call into borrowed argument pointers, converts those into engine records,
 * runs one engine operation and turns the result into a Python object or an exception. Null always
 * means that an exception is pending, so each step returns as soon as the one before it fails. The
 * functions share no state; the table at the end is what makes them reachable from Python.
 */
#include "python/module_functions.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/song/frame_query_warnings.h"
#include "engine/song/song_error.h"
#include "engine/song/song_validation.h"
#include "engine/talk/audio_query_json.h"
#include "engine/talk/kana_writer.h"
#include "engine/talk/talk_query_validation.h"
#include "engine/talk/text/to_zenkaku.h"
#include "engine/talk/validated_audio_query.h"
#include "engine/wav.h"
#include "python/args.h"
#include "python/arguments.h"
#include "python/exceptions.h"
#include "python/keys.h"
#include "python/meta_records.h"
#include "python/method_table.h"
#include "python/module_attrs.h"
#include "python/return_values.h"
#include "python/song_records.h"
#include "python/talk_records.h"
#include "synthesizer/talk/decoder_feature.h"

namespace quorlith::python {
namespace {

// The arguments of a function with `N` required positional-or-keyword parameters.
template <std::size_t N>
struct Params {
  // `N` sizes both the name list and the value array, so `v[i]` is the argument called `names[i]`,
  // whether the caller passed it by position or by keyword. The values are plain pointers that no
  // function here releases.
  const char* function;
  std::array<const char*, N> names;

  bool parse(const FastArgs& call, std::array<PyObject*, N>* values) const {
    const Signature signature{function, nullptr, names, N};
    return parse_fastcall(signature, call, *values);
  }
};

// dataclasses.asdict of the argument (errors named after it), then the reader; a
// reading failure becomes InvalidQueryError "不正な{term}です".
template <class Record, class Reader>
bool read_dataclass(PyObject* obj, const char* name, const char* term, Reader read, Record* out) {
  // `dict` owns the converted copy and has to outlive `read`, which works on the borrowed pointer.
  // The two failures stay distinct: an object that asdict refuses is reported as a bad argument,
  // while a dict with bad contents is reported as an invalid query. For a mora the second message
  // is "不正なモーラです".
  PyRef dict = dataclass_asdict(obj);
  if (!dict) return prefix_argument_error(name);
  if (!read(dict.get(), out)) return raise_invalid_query(term);
  return true;
}

PyObject* audio_query_from_accent_phrases_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<1> kParams{"_audio_query_from_accent_phrases", {"accent_phrases"}};
  std::array<PyObject*, 1> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  std::vector<AccentPhrase> phrases;
  if (!accent_phrases_from_py(v[0], &phrases)) return nullptr;
  // The phrases are moved because the local vector is not needed again; the query is built from
  // them and then converted to its Python form.
  return audio_query_to_python(audio_query_from_accent_phrases(std::move(phrases)));
}

PyObject* audio_query_from_json_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<1> kParams{"_audio_query_from_json", {"json"}};
  std::array<PyObject*, 1> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  // A view rather than a copy, so it is used only within this call, while the caller still holds
  // the argument.
  std::string_view text;
  if (!extract_text_arg(v[0], "json", &text)) return nullptr;
  CauseOr<AudioQuery> query = audio_query_from_json(text);
  // Text that cannot be parsed gives a ValueError with the core's message, not an
  // InvalidQueryError.
  if (!query) return raise_value_error(query.error()->message());
  return audio_query_to_python(*query);
}

PyObject* audio_query_to_json_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<1> kParams{"_audio_query_to_json", {"audio_query"}};
  std::array<PyObject*, 1> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  AudioQuery query;
  if (!audio_query_from_py(v[0], &query)) return nullptr;
  return text_to_python(audio_query_to_json(query));
}

PyObject* audio_query_frame_length_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<2> kParams{"audio_query_frame_length",
                                     {"audio_query", "enable_interrogative_upspeak"}};
  std::array<PyObject*, 2> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  // The query is converted before the flag is looked at, so when both arguments are bad the error
  // is about the query.
  AudioQuery query;
  if (!audio_query_from_py(v[0], &query)) return nullptr;
  bool upspeak = false;
  if (!extract_bool_arg(v[1], "enable_interrogative_upspeak", &upspeak)) return nullptr;
  return u64_to_python(query_frame_length(query, upspeak));
}

PyObject* validate_audio_query_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<1> kParams{"_validate_audio_query", {"audio_query"}};
  std::array<PyObject*, 1> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  AudioQuery query;
  if (!audio_query_from_py(v[0], &query)) return nullptr;
  // Two stages can fail here: the conversion above, when the object does not have the shape of a
  // query, and this check of the converted values. Success returns None, so the caller learns
  // nothing but that the query passed.
  return none_or_raise(validate_audio_query(query));
}

PyObject* validate_accent_phrase_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<1> kParams{"_validate_accent_phrase", {"accent_phrase"}};
  std::array<PyObject*, 1> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  AccentPhrase phrase;
  // The reader is called directly, not through read_dataclass, so the argument's name has to be
  // added to its error here.
  if (!accent_phrase_from_py(v[0], &phrase)) {
    prefix_argument_error("accent_phrase");
    return nullptr;
  }
  return none_or_raise(validate_accent_phrase(phrase));
}

PyObject* validate_mora_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<1> kParams{"_validate_mora", {"mora"}};
  std::array<PyObject*, 1> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  Mora mora;
  if (!read_dataclass(v[0], "mora", "モーラ", read_mora, &mora)) return nullptr;
  return none_or_raise(validate_mora(mora));
}

PyObject* validate_user_dict_word_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<1> kParams{"_validate_user_dict_word", {"word"}};
  std::array<PyObject*, 1> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  // Building the checked word is itself the validation, so the word is dropped and only its
  // presence matters.
  if (!user_dict_word_from_py(v[0])) return nullptr;
  return none_to_python();
}

PyObject* validate_score_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<1> kParams{"_validate_score", {"score"}};
  std::array<PyObject*, 1> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  Score score;
  if (!score_from_py(v[0], &score)) return nullptr;
  return none_or_raise(validate_score(score));
}

PyObject* validate_note_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<1> kParams{"_validate_note", {"note"}};
  std::array<PyObject*, 1> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  Note note;
  if (!read_dataclass(v[0], "note", "ノート", note_from_py, &note)) return nullptr;
  return none_or_raise(validate_note(note));
}

PyObject* validate_frame_audio_query_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<1> kParams{"_validate_frame_audio_query", {"frame_audio_query"}};
  std::array<PyObject*, 1> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  FrameAudioQuery query;
  if (!frame_audio_query_from_py(v[0], &query)) return nullptr;
  // There is no separate check after the conversion: a query that can be read is accepted. An
  // unusual sampling rate leads to a warning at most, and the function still returns None.
  warn_if_non_default_sampling_rate(query);
  return none_to_python();
}

PyObject* validate_frame_phoneme_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<1> kParams{"_validate_frame_phoneme", {"frame_phoneme"}};
  std::array<PyObject*, 1> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  // This phoneme is only a starting value for the reader to overwrite; it is not returned and does
  // not affect the result.
  FramePhoneme phoneme{Phoneme::of(PhonemeCode::pau), {}, {}};
  if (!read_dataclass(v[0], "frame_phoneme", "FramePhoneme", frame_phoneme_from_py, &phoneme)) {
    return nullptr;
  }
  return none_to_python();
}

PyObject* to_zenkaku_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<1> kParams{"_to_zenkaku", {"text"}};
  std::array<PyObject*, 1> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  std::string_view text;
  if (!extract_text_arg(v[0], "text", &text)) return nullptr;
  return text_to_python(to_zenkaku(text));
}

PyObject* wav_from_s16le_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<3> kParams{"wav_from_s16le", {"pcm", "sampling_rate", "is_stereo"}};
  std::array<PyObject*, 3> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  // Only bytes and its subclasses pass; a bytearray or memoryview is refused, since the code below
  // reads the buffer through the bytes API.
  if (!PyBytes_Check(v[0])) {
    raise_cast_error(v[0], "bytes");
    prefix_argument_error("pcm");
    return nullptr;
  }
  std::uint32_t rate = 0;
  // The style id reader serves here as a general reader of unsigned 32-bit integers; the name
  // passed to it is that of this argument.
  if (!extract_style_id(v[1], "sampling_rate", &rate)) return nullptr;
  bool stereo = false;
  if (!extract_bool_arg(v[2], "is_stereo", &stereo)) return nullptr;
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(v[0], &data, &size) < 0) return nullptr;
  // The span points into the bytes object without copying. It stays valid because bytes are
  // immutable and the caller holds the argument until this function returns.
  const std::span<const std::uint8_t> pcm(reinterpret_cast<const std::uint8_t*>(data),
                                          static_cast<std::size_t>(size));
  std::optional<std::vector<std::uint8_t>> wav = into_py_result(build_wav_bytes(pcm, rate, stereo));
  if (!wav) return nullptr;
  return bytes_to_python(*wav);
}

PyObject* ensure_compatible_fn(PyObject*, const FastArgs& call) {
  static constexpr Params<2> kParams{"ensure_compatible", {"score", "frame_audio_query"}};
  std::array<PyObject*, 2> v{};
  if (!kParams.parse(call, &v)) return nullptr;
  // Both arguments are converted before the score is validated, so a malformed query is reported
  // ahead of a score that converts but breaks the core's rules.
  Score score;
  if (!score_from_py(v[0], &score)) return nullptr;
  FrameAudioQuery query;
  if (!frame_audio_query_from_py(v[1], &query)) return nullptr;
  std::optional<ValidatedScore> validated = into_py_result(validate_score(score));
  if (!validated) return nullptr;
  // The warning comes before the pairing, so a call that ends in IncompatibleQueries may have
  // warned as well.
  warn_if_non_default_sampling_rate(query);
  // Pairing needs the validated form of the score, not the raw one. Only whether it succeeds is
  // used; the pairs themselves are discarded.
  if (!pair_frame_phonemes_with_score(query.phonemes, *validated)) {
    return raise_error(Error(errors::IncompatibleQueries{}));
  }
  return none_to_python();
}

// Function objects keep a pointer to their entry, so the table has static storage and must not be
// moved or rebuilt. It needs no kEndOfMethods because it is walked by its array bounds and never
// handed to the interpreter as a whole.
PyMethodDef kFunctions[] = {
    method<audio_query_from_accent_phrases_fn>(
        "_audio_query_from_accent_phrases",
        "_audio_query_from_accent_phrases(accent_phrases)\n--\n\n"),
    method<audio_query_from_json_fn>("_audio_query_from_json",
                                     "_audio_query_from_json(json)\n--\n\n"),
    method<audio_query_to_json_fn>("_audio_query_to_json",
                                   "_audio_query_to_json(audio_query)\n--\n\n"),
    method<audio_query_frame_length_fn>(
        "audio_query_frame_length",
        "audio_query_frame_length(audio_query, enable_interrogative_upspeak)\n--\n\n"),
    method<validate_audio_query_fn>("_validate_audio_query",
                                    "_validate_audio_query(audio_query)\n--\n\n"),
    method<validate_accent_phrase_fn>("_validate_accent_phrase",
                                      "_validate_accent_phrase(accent_phrase)\n--\n\n"),
    method<validate_mora_fn>("_validate_mora", "_validate_mora(mora)\n--\n\n"),
    method<validate_user_dict_word_fn>("_validate_user_dict_word",
                                       "_validate_user_dict_word(word)\n--\n\n"),
    method<validate_score_fn>("_validate_score", "_validate_score(score)\n--\n\n"),
    method<validate_note_fn>("_validate_note", "_validate_note(note)\n--\n\n"),
    method<validate_frame_audio_query_fn>("_validate_frame_audio_query",
                                          "_validate_frame_audio_query(frame_audio_query)\n--\n\n"),
    method<validate_frame_phoneme_fn>("_validate_frame_phoneme",
                                      "_validate_frame_phoneme(frame_phoneme)\n--\n\n"),
    method<to_zenkaku_fn>("_to_zenkaku", "_to_zenkaku(text)\n--\n\n"),
    method<wav_from_s16le_fn>("wav_from_s16le",
                              "wav_from_s16le(pcm, sampling_rate, is_stereo)\n--\n\n"),
    method<ensure_compatible_fn>("ensure_compatible",
                                 "ensure_compatible(score, frame_audio_query)\n--\n\n"),
};

}  // namespace

bool add_module_functions(PyObject* module) {
  // `def` must stay a reference: with a copy, each function object would point at a loop variable
  // that is gone after its turn. Table order becomes the order in `__all__`, and functions added
  // before a failure stay on the module.
  for (PyMethodDef& def : kFunctions) {
    if (!add_function(module, &def)) return false;
  }
  return true;
}

}  // namespace quorlith::python
