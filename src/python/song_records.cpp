/*
 * Translates scores and frame-level queries between Python data classes and core records. Inbound,
 * the data class is flattened to a dict and walked by read_record, whose field index selects the
 * reader; sequences append an element and read into it in place. Outbound, the query becomes a
 * dict with camelCase names, its phonemes become FramePhoneme instances, and the renamed dict
 * supplies the keywords of the class call. A failed read can leave its output partly filled, so
 * callers must drop it on false.
 */
#include "python/song_records.h"

#include <limits>
#include <string>

#include "base/debug_text.h"
#include "engine/song/score_json.h"
#include "engine/talk/audio_query_json.h"
#include "python/exceptions.h"
#include "python/keys.h"
#include "python/py_text.h"
#include "python/record_reader.h"
#include "python/return_values.h"
#include "python/talk_records.h"

namespace quorlith::python {
namespace {

constexpr std::string_view kExpectLyric = "a string that represents zero or one mora kana";

// The position in this table is the index that read_frame_audio_query switches on, so the two must
// change together. The names are camelCase because frame_audio_query_from_py renames the top-level
// keys first.
constexpr FieldSpec kFrameAudioQueryFields[] = {
    {"f0"}, {"volume"}, {"phonemes"}, {"volumeScale"}, {"outputSamplingRate"}, {"outputStereo"},
};
constexpr RecordShape kFrameAudioQueryShape{"FrameAudioQuery", "struct FrameAudioQuery",
                                            "struct FrameAudioQuery with 6 elements",
                                            kFrameAudioQueryFields};

// Nested keys are not renamed, so this table says frame_length where the query's own table would
// use camelCase.
constexpr FieldSpec kFramePhonemeFields[] = {
    {"phoneme"}, {"frame_length"}, {"note_id", Presence::Optional}};
constexpr RecordShape kFramePhonemeShape{"FramePhoneme", "struct FramePhoneme",
                                         "struct FramePhoneme with 3 elements",
                                         kFramePhonemeFields};

constexpr FieldSpec kScoreFields[] = {{"notes"}};
constexpr RecordShape kScoreShape{"Score", "struct Score", "struct Score with 1 element",
                                  kScoreFields};

constexpr FieldSpec kNoteFields[] = {
    {"id", Presence::Optional}, {"key", Presence::Optional}, {"lyric"}, {"frame_length"}};
// The element count in the text is written by hand and must follow the size of the table.
constexpr RecordShape kNoteShape{"Note", "struct Note", "struct Note with 4 elements", kNoteFields};

// An int from 0 to 2^53 - 1. Larger ints, also beyond 64 bits, fail with
// "Integer type conversion fail".
bool read_frame_length(PyObject* value, U53* out) {
  // bool is a subclass of int, so PyLong_Check alone would accept True as 1. A bool goes on to the
  // type error below.
  if (PyLong_Check(value) && !PyBool_Check(value)) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value, &overflow);
    // -1 is also a valid conversion, so only a pending exception tells a failure from a real -1.
    if (v == -1 && !overflow && PyErr_Occurred()) return false;
    if (overflow > 0) return raise_read_error("Integer type conversion fail");
    // Both -1 (v = -1) and -2^70 (overflow = -1) end here as invalid values, while 2^53 passes
    // this test and is refused by U53::make.
    if (overflow < 0 || v < 0) {
      return raise_invalid_value("integer `" + str_text(value) + "`", kExpectU64);
    }
    const std::optional<U53> length = U53::make(static_cast<std::uint64_t>(v));
    if (!length) return raise_read_error("Integer type conversion fail");
    *out = *length;
    return true;
  }
  Classified c;
  if (!classify(value, &c)) return false;
  return raise_invalid_type(c, kExpectU64);
}

// None leaves `out` untouched instead of clearing it, so the caller must pass an empty optional.
bool read_note_id(PyObject* value, std::optional<NoteId>* out) {
  if (is_none(value)) return true;
  std::string text;
  if (!read_text(value, "a string", &text)) return false;
  out->emplace(std::move(text));
  return true;
}

bool read_note_key(PyObject* value, std::optional<NoteKey>* out) {
  if (is_none(value)) return true;
  Classified c;
  if (!classify(value, &c)) return false;
  if (c.kind != ValueKind::Int) return raise_invalid_type(c, kExpectNoteKey);
  *out = NoteKey::make(c.int_value);
  if (!*out) return raise_invalid_value(unexpected_text(c), kExpectNoteKey);
  return true;
}

bool read_lyric(PyObject* value, Lyric* out) {
  std::string text;
  if (!read_text(value, kExpectLyric, &text)) return false;
  std::optional<Lyric> lyric = Lyric::parse(text);
  // Text that does not parse is quoted back as an invalid value, whereas a value that is not text
  // has already failed in read_text.
  if (!lyric) return raise_invalid_value("string " + debug_quote(text), kExpectLyric);
  *out = *lyric;
  return true;
}

bool read_phoneme(PyObject* value, Phoneme* out) {
  std::string text;
  if (!read_text(value, kExpectPhoneme, &text)) return false;
  Result<Phoneme> phoneme = parse_phoneme(text);
  if (!phoneme) return raise_invalid_value("string " + debug_quote(text), kExpectPhoneme);
  *out = std::move(*phoneme);
  return true;
}

bool read_frame_audio_query(PyObject* value, FrameAudioQuery* out) {
  *out = FrameAudioQuery{};
  return read_record(value, kFrameAudioQueryShape, [&](std::size_t field, PyObject* v) {
    switch (field) {
      case 0:
        // Elements are only appended, so without the clear a second read of the field would extend
        // the list instead of replacing it.
        out->f0.clear();
        return read_sequence(
            v, [&](PyObject* item) { return read_positive_finite(item, &out->f0.emplace_back()); });
      case 1:
        out->volume.clear();
        return read_sequence(
            v, [&](PyObject* item) { return read_finite_f32(item, &out->volume.emplace_back()); });
      case 2:
        out->phonemes.clear();
        return read_sequence(v, [&](PyObject* item) {
          // The pau phoneme is just a starting value for read_phoneme to overwrite. The empty
          // note_id matters, since a None read later is not written.
          return frame_phoneme_from_py(item, &out->phonemes.emplace_back(FramePhoneme{
                                                 Phoneme::of(PhonemeCode::pau), {}, {}}));
        });
      case 3:
        return read_positive_finite(v, &out->volume_scale);
      case 4:
        return read_sampling_rate(v, &out->output_sampling_rate);
      default:
        return read_bool(v, &out->output_stereo);
    }
  });
}

bool read_score(PyObject* value, Score* out) {
  *out = Score{};
  return read_record(value, kScoreShape, [&](std::size_t, PyObject* v) {
    return read_sequence(
        v, [&](PyObject* item) { return note_from_py(item, &out->notes.emplace_back()); });
  });
}

// The && stops before the next value is created and set_item owns the one it was given, so a
// failure leaves no stray reference.
PyRef frame_phoneme_dict(const FramePhoneme& phoneme) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return {};
  const bool ok =
      set_item(dict.get(), "phoneme", text_to_python(phoneme.phoneme.text())) &&
      set_item(dict.get(), "frame_length",
               PyLong_FromUnsignedLongLong(phoneme.frame_length.get())) &&
      set_item(dict.get(), "note_id",
               phoneme.note_id ? text_to_python(phoneme.note_id->text()) : none_to_python());
  return ok ? std::move(dict) : PyRef();
}

}  // namespace

// The note is reset first, so an absent or None id or key ends up empty whatever `out` held
// before.
bool note_from_py(PyObject* value, Note* out) {
  *out = Note{};
  return read_record(value, kNoteShape, [&](std::size_t field, PyObject* v) {
    switch (field) {
      case 0:
        return read_note_id(v, &out->id);
      case 1:
        return read_note_key(v, &out->key);
      case 2:
        return read_lyric(v, &out->lyric);
      default:
        return read_frame_length(v, &out->frame_length);
    }
  });
}

// Unlike note_from_py this does not reset `out`: a None note_id would keep an old one, so pass a
// fresh FramePhoneme.
bool frame_phoneme_from_py(PyObject* value, FramePhoneme* out) {
  return read_record(value, kFramePhonemeShape, [&](std::size_t field, PyObject* v) {
    switch (field) {
      case 0:
        return read_phoneme(v, &out->phoneme);
      case 1:
        return read_frame_length(v, &out->frame_length);
      default:
        return read_note_id(v, &out->note_id);
    }
  });
}

bool frame_audio_query_from_py(PyObject* obj, FrameAudioQuery* out) {
  constexpr const char* kName = "frame_audio_query";
  PyRef dict = dataclass_asdict(obj);
  if (!dict) return prefix_argument_error(kName);
  // For example, volume_scale becomes volumeScale, as kFrameAudioQueryFields expects. Failures up
  // to here are reported against the argument; those of the reader below become an invalid-query
  // error.
  PyRef keyed = camel_case_keys(dict.get(), {});
  if (!keyed) return prefix_argument_error(kName);
  if (!read_frame_audio_query(keyed.get(), out)) return raise_invalid_query("FrameAudioQuery");
  return true;
}

bool score_from_py(PyObject* obj, Score* out) {
  PyRef dict = dataclass_asdict(obj);
  if (!dict) return prefix_argument_error("score");
  // No renaming step is needed, because the score and note tables use the snake_case names.
  if (!read_score(dict.get(), out)) return raise_invalid_query("楽譜");
  return true;
}

PyObject* frame_audio_query_to_python(const FrameAudioQuery& query) {
  PyRef query_cls = module_attr("quorlith_core", "FrameAudioQuery");
  if (!query_cls) return nullptr;
  PyRef phoneme_cls = module_attr("quorlith_core", "FramePhoneme");
  if (!phoneme_cls) return nullptr;

  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  PyRef phonemes = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(query.phonemes.size())));
  if (!phonemes) return nullptr;
  for (std::size_t i = 0; i < query.phonemes.size(); ++i) {
    PyRef item = frame_phoneme_dict(query.phonemes[i]);
    if (!item) return nullptr;
    // PyList_New leaves null slots, so every index must be filled before the list is used; each
    // call takes over the released item.
    PyList_SetItem(phonemes.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  const bool ok =
      set_item(d, "f0", f32_list_to_python(std::vector<float>(query.f0.begin(), query.f0.end()))) &&
      set_item(d, "volume", f32_list_to_python(query.volume)) &&
      set_item(d, "phonemes", phonemes.release()) &&
      set_item(d, "volumeScale", f32_to_python(query.volume_scale)) &&
      set_item(d, "outputSamplingRate",
               PyLong_FromUnsignedLong(query.output_sampling_rate.get())) &&
      set_item(d, "outputStereo", bool_to_python(query.output_stereo));
  if (!ok) return nullptr;
  // Swaps the list of dicts for one of FramePhoneme instances under the same key. A null from
  // records_from_dicts makes set_item return false.
  if (!set_item(
          d, "phonemes",
          records_from_dicts(take_present(d, "phonemes").get(), phoneme_cls.get()).release())) {
    return nullptr;
  }
  // The class takes snake_case keywords, so a key such as outputStereo must become output_stereo
  // before the call.
  if (!snake_case_keys(d)) return nullptr;
  return call_with_keywords(query_cls.get(), d).release();
}

}  // namespace quorlith::python
