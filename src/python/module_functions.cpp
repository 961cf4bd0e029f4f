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
#include "python/boundary.h"
#include "python/convert_errors.h"
#include "python/exceptions.h"
#include "python/keys.h"
#include "python/meta_records.h"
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
  const char* function;
  std::array<const char*, N> names;

  bool parse(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
             std::array<PyObject*, N>* values) const {
    const Signature signature{function, nullptr, names, N};
    return parse_fastcall(signature, args, nargs, kwnames, *values);
  }
};

template <class T>
PyObject* result_none(Result<T> result) {
  if (!result) return raise_error(result.error());
  return none_to_python();
}

// dataclasses.asdict of the argument (errors named after it), then the reader; a
// reading failure becomes InvalidQueryError "不正な{term}です".
template <class Record, class Reader>
bool read_dataclass(PyObject* obj, const char* name, const char* term, Reader read, Record* out) {
  PyRef dict = dataclass_asdict(obj);
  if (!dict) return fail_named(name);
  if (!read(dict.get(), out)) return fail_invalid_query(term);
  return true;
}

#define QL_MODULE_FUNCTION(fn) \
  PyObject* fn(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept

QL_MODULE_FUNCTION(audio_query_from_accent_phrases_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<1> kParams{"_audio_query_from_accent_phrases", {"accent_phrases"}};
    std::array<PyObject*, 1> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    std::vector<AccentPhrase> phrases;
    if (!accent_phrases_from_py(v[0], &phrases)) return nullptr;
    return audio_query_to_python(audio_query_from_accent_phrases(std::move(phrases)));
  });
}

QL_MODULE_FUNCTION(audio_query_from_json_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<1> kParams{"_audio_query_from_json", {"json"}};
    std::array<PyObject*, 1> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    std::string_view text;
    if (!extract_text_arg(v[0], "json", &text)) return nullptr;
    CauseOr<AudioQuery> query = audio_query_from_json(text);
    if (!query) return raise_value_error(query.error()->message());
    return audio_query_to_python(*query);
  });
}

QL_MODULE_FUNCTION(audio_query_to_json_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<1> kParams{"_audio_query_to_json", {"audio_query"}};
    std::array<PyObject*, 1> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    AudioQuery query;
    if (!audio_query_from_py(v[0], &query)) return nullptr;
    return text_to_python(audio_query_to_json(query));
  });
}

QL_MODULE_FUNCTION(audio_query_frame_length_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<2> kParams{"audio_query_frame_length",
                                       {"audio_query", "enable_interrogative_upspeak"}};
    std::array<PyObject*, 2> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    AudioQuery query;
    if (!audio_query_from_py(v[0], &query)) return nullptr;
    bool upspeak = false;
    if (!extract_bool_arg(v[1], "enable_interrogative_upspeak", &upspeak)) return nullptr;
    return u64_to_python(query_frame_length(query, upspeak));
  });
}

QL_MODULE_FUNCTION(validate_audio_query_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<1> kParams{"_validate_audio_query", {"audio_query"}};
    std::array<PyObject*, 1> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    AudioQuery query;
    if (!audio_query_from_py(v[0], &query)) return nullptr;
    return result_none(validate_audio_query(query));
  });
}

QL_MODULE_FUNCTION(validate_accent_phrase_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<1> kParams{"_validate_accent_phrase", {"accent_phrase"}};
    std::array<PyObject*, 1> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    AccentPhrase phrase;
    if (!accent_phrase_from_py(v[0], &phrase)) {
      fail_named("accent_phrase");
      return nullptr;
    }
    return result_none(validate_accent_phrase(phrase));
  });
}

QL_MODULE_FUNCTION(validate_mora_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<1> kParams{"_validate_mora", {"mora"}};
    std::array<PyObject*, 1> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    Mora mora;
    if (!read_dataclass(v[0], "mora", "モーラ", read_mora, &mora)) return nullptr;
    return result_none(validate_mora(mora));
  });
}

QL_MODULE_FUNCTION(validate_user_dict_word_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<1> kParams{"_validate_user_dict_word", {"word"}};
    std::array<PyObject*, 1> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    if (!user_dict_word_from_py(v[0])) return nullptr;
    return none_to_python();
  });
}

QL_MODULE_FUNCTION(validate_score_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<1> kParams{"_validate_score", {"score"}};
    std::array<PyObject*, 1> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    Score score;
    if (!score_from_py(v[0], &score)) return nullptr;
    return result_none(validate_score(score));
  });
}

QL_MODULE_FUNCTION(validate_note_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<1> kParams{"_validate_note", {"note"}};
    std::array<PyObject*, 1> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    Note note;
    if (!read_dataclass(v[0], "note", "ノート", note_from_py, &note)) return nullptr;
    return result_none(validate_note(note));
  });
}

QL_MODULE_FUNCTION(validate_frame_audio_query_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<1> kParams{"_validate_frame_audio_query", {"frame_audio_query"}};
    std::array<PyObject*, 1> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    FrameAudioQuery query;
    if (!frame_audio_query_from_py(v[0], &query)) return nullptr;
    warn_if_non_default_sampling_rate(query);
    return none_to_python();
  });
}

QL_MODULE_FUNCTION(validate_frame_phoneme_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<1> kParams{"_validate_frame_phoneme", {"frame_phoneme"}};
    std::array<PyObject*, 1> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    FramePhoneme phoneme{Phoneme::of(PhonemeCode::pau), {}, {}};
    if (!read_dataclass(v[0], "frame_phoneme", "FramePhoneme", frame_phoneme_from_py, &phoneme)) {
      return nullptr;
    }
    return none_to_python();
  });
}

QL_MODULE_FUNCTION(to_zenkaku_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<1> kParams{"_to_zenkaku", {"text"}};
    std::array<PyObject*, 1> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    std::string_view text;
    if (!extract_text_arg(v[0], "text", &text)) return nullptr;
    return text_to_python(to_zenkaku(text));
  });
}

QL_MODULE_FUNCTION(wav_from_s16le_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<3> kParams{"wav_from_s16le", {"pcm", "sampling_rate", "is_stereo"}};
    std::array<PyObject*, 3> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    if (!PyBytes_Check(v[0])) {
      fail_cast(v[0], "bytes");
      fail_named("pcm");
      return nullptr;
    }
    std::uint32_t rate = 0;
    if (!extract_style_id(v[1], "sampling_rate", &rate)) return nullptr;
    bool stereo = false;
    if (!extract_bool_arg(v[2], "is_stereo", &stereo)) return nullptr;
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(v[0], &data, &size) < 0) return nullptr;
    const std::span<const std::uint8_t> pcm(reinterpret_cast<const std::uint8_t*>(data),
                                            static_cast<std::size_t>(size));
    std::optional<std::vector<std::uint8_t>> wav =
        into_py_result(build_wav_bytes(pcm, rate, stereo));
    if (!wav) return nullptr;
    return bytes_to_python(*wav);
  });
}

QL_MODULE_FUNCTION(ensure_compatible_fn) {
  return guard([&]() -> PyObject* {
    static constexpr Params<2> kParams{"ensure_compatible", {"score", "frame_audio_query"}};
    std::array<PyObject*, 2> v{};
    if (!kParams.parse(args, nargs, kwnames, &v)) return nullptr;
    Score score;
    if (!score_from_py(v[0], &score)) return nullptr;
    FrameAudioQuery query;
    if (!frame_audio_query_from_py(v[1], &query)) return nullptr;
    std::optional<ValidatedScore> validated = into_py_result(validate_score(score));
    if (!validated) return nullptr;
    warn_if_non_default_sampling_rate(query);
    if (!pair_frame_phonemes_with_score(query.phonemes, *validated)) {
      return raise_error(Error(errors::IncompatibleQueries{}));
    }
    return none_to_python();
  });
}

#undef QL_MODULE_FUNCTION

#define QL_DEF(name, fn, params)                                           \
  PyMethodDef {                                                            \
    name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), \
        METH_FASTCALL | METH_KEYWORDS, name "(" params ")\n--\n\n"         \
  }

PyMethodDef kFunctions[] = {
    QL_DEF("_audio_query_from_accent_phrases", audio_query_from_accent_phrases_fn,
           "accent_phrases"),
    QL_DEF("_audio_query_from_json", audio_query_from_json_fn, "json"),
    QL_DEF("_audio_query_to_json", audio_query_to_json_fn, "audio_query"),
    QL_DEF("audio_query_frame_length", audio_query_frame_length_fn,
           "audio_query, enable_interrogative_upspeak"),
    QL_DEF("_validate_audio_query", validate_audio_query_fn, "audio_query"),
    QL_DEF("_validate_accent_phrase", validate_accent_phrase_fn, "accent_phrase"),
    QL_DEF("_validate_mora", validate_mora_fn, "mora"),
    QL_DEF("_validate_user_dict_word", validate_user_dict_word_fn, "word"),
    QL_DEF("_validate_score", validate_score_fn, "score"),
    QL_DEF("_validate_note", validate_note_fn, "note"),
    QL_DEF("_validate_frame_audio_query", validate_frame_audio_query_fn, "frame_audio_query"),
    QL_DEF("_validate_frame_phoneme", validate_frame_phoneme_fn, "frame_phoneme"),
    QL_DEF("_to_zenkaku", to_zenkaku_fn, "text"),
    QL_DEF("wav_from_s16le", wav_from_s16le_fn, "pcm, sampling_rate, is_stereo"),
    QL_DEF("ensure_compatible", ensure_compatible_fn, "score, frame_audio_query"),
};

#undef QL_DEF

}  // namespace

bool add_module_functions(PyObject* module) {
  for (PyMethodDef& def : kFunctions) {
    if (!add_function(module, &def)) return false;
  }
  return true;
}

}  // namespace quorlith::python
