/*
 * Converts talk records in both directions between Python and the core. On the way in, a
 * data-class instance is flattened to a dict, read_record walks it by one of the shapes below, and
 * nested readers fill the C++ record in place. On the way out, plain dicts come first and are then
 * turned into instances from the inside out: moras, the phrases that hold them, then the query. A
 * failure travels up as false or null beside the Python error, so callers return at once.
 */
#include "python/talk_records.h"

#include <limits>
#include <string>

#include "base/debug_text.h"
#include "engine/talk/audio_query_json.h"
#include "python/exceptions.h"
#include "python/keys.h"
#include "python/record_reader.h"
#include "python/return_values.h"

namespace quorlith::python {
namespace {

constexpr std::string_view kExpectAccent = "a nonzero usize";

// An entry's position is the index read_mora switches on, so table and switch must change
// together, as must the "6 elements" in kMoraShape.
constexpr FieldSpec kMoraFields[] = {
    {"text"},
    {"consonant", Presence::Optional},
    {"consonant_length", Presence::Optional},
    {"vowel"},
    {"vowel_length"},
    {"pitch"},
};
constexpr RecordShape kMoraShape{"Mora", "struct Mora", "struct Mora with 6 elements", kMoraFields};

// In the order of the cases in read_accent_phrase. That reader resets its record first, so a field
// that is not read keeps the value AccentPhrase{} gives it.
constexpr FieldSpec kAccentPhraseFields[] = {
    {"moras"},
    {"accent"},
    {"pause_mora", Presence::Optional},
    {"is_interrogative", Presence::Defaulted},
};
constexpr RecordShape kAccentPhraseShape{"AccentPhrase", "struct AccentPhrase",
                                         "struct AccentPhrase with 4 elements",
                                         kAccentPhraseFields};

// The keys are camelCase except `accent_phrases`, which audio_query_from_py names as the exception
// when it renames keys. The positions 0 to 9 are the cases of read_audio_query.
constexpr FieldSpec kAudioQueryFields[] = {
    {"accent_phrases"},           {"speedScale"},         {"pitchScale"},
    {"intonationScale"},          {"volumeScale"},        {"prePhonemeLength"},
    {"postPhonemeLength"},        {"outputSamplingRate"}, {"outputStereo"},
    {"kana", Presence::Optional},
};
constexpr RecordShape kAudioQueryShape{"AudioQuery", "struct AudioQuery",
                                       "struct AudioQuery with 10 elements", kAudioQueryFields};

// Fails in two stages: read_text refuses a value of the wrong type, and parse_consonant a string
// that is no consonant, which the error then quotes. `*out` is written only once both have passed.
bool read_consonant(PyObject* value, Consonant* out) {
  std::string text;
  if (!read_text(value, kExpectConsonant, &text)) return false;
  Result<Consonant> consonant = parse_consonant(text);
  if (!consonant) return raise_invalid_value("string " + debug_quote(text), kExpectConsonant);
  *out = *consonant;
  return true;
}

bool read_mora_tail(PyObject* value, MoraTail* out) {
  std::string text;
  if (!read_text(value, kExpectNonConsonant, &text)) return false;
  Result<MoraTail> tail = parse_non_consonant(text);
  if (!tail) return raise_invalid_value("string " + debug_quote(text), kExpectNonConsonant);
  *out = std::move(*tail);
  return true;
}

// Read as a signed number so that zero and negatives reach the range check and can be shown: 0 is
// refused as "integer `0`", -3 as "integer `-3`", and 1 is the smallest value let through. After
// the check the cast to unsigned cannot change the value.
bool read_accent(PyObject* value, std::uint64_t* out) {
  std::int64_t accent = 0;
  if (!read_int(value, kExpectAccent, &accent)) return false;
  if (accent < 1) {
    return raise_invalid_value("integer `" + std::to_string(accent) + "`", kExpectAccent);
  }
  *out = static_cast<std::uint64_t>(accent);
  return true;
}

// The accent-phrase dict `phrase` as an AccentPhrase object, its moras as Mora objects.
PyRef accent_phrase_object(PyObject* phrase, PyObject* accent_phrase_cls, PyObject* mora_cls) {
  // Rewrites `phrase` itself, so the caller's dict is changed. Nested dicts have to become objects
  // before the last call, which passes the entries as they stand to the class as keyword
  // arguments.
  if (!set_item(phrase, "moras",
                records_from_dicts(take_present(phrase, "moras").get(), mora_cls).release())) {
    return {};
  }
  // The key is there even for a phrase without a pause, since accent_phrase_to_python writes None
  // for it; that None goes to the class unchanged.
  PyRef pause = take_present(phrase, "pause_mora");
  if (pause.get() != Py_None) {
    if (!set_item(phrase, "pause_mora", call_with_keywords(mora_cls, pause.get()).release())) {
      return {};
    }
  }
  return call_with_keywords(accent_phrase_cls, phrase);
}

PyRef accent_phrase_objects(const std::vector<AccentPhrase>& phrases, PyObject* accent_phrase_cls,
                            PyObject* mora_cls) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(phrases.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    // A fresh dict for each phrase, owned here, which is why accent_phrase_object is free to alter
    // it.
    PyRef dict = accent_phrase_to_python(phrases[i]);
    if (!dict) return {};
    PyRef object = accent_phrase_object(dict.get(), accent_phrase_cls, mora_cls);
    if (!object) return {};
    // PyList_SetItem takes over the reference, hence the release(). Slots not yet filled are null,
    // so an early return can drop the half-filled list without harm.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), object.release());
  }
  return list;
}

}  // namespace

// Resetting the record first is what lets None mean "no value": the optional cases return true
// without touching their field. After a failure `*out` may be partly filled and should not be
// used.
bool read_mora(PyObject* value, Mora* out) {
  *out = Mora{};
  return read_record(value, kMoraShape, [&](std::size_t field, PyObject* v) {
    switch (field) {
      case 0:
        return read_text(v, "a string", &out->text);
      case 1:
        if (is_none(v)) return true;
        // emplace() engages the optional before the reader runs, so a failed read leaves it
        // holding a default value, not empty.
        return read_consonant(v, &out->consonant.emplace());
      case 2:
        if (is_none(v)) return true;
        return read_positive_finite(v, &out->consonant_length.emplace());
      case 3:
        return read_mora_tail(v, &out->vowel);
      case 4:
        return read_positive_finite(v, &out->vowel_length);
      default:
        return read_finite_f32(v, &out->pitch);
    }
  });
}

bool read_accent_phrase(PyObject* value, AccentPhrase* out) {
  *out = AccentPhrase{};
  return read_record(value, kAccentPhraseShape, [&](std::size_t field, PyObject* v) {
    switch (field) {
      case 0:
        out->moras.clear();
        // Each mora is appended first and then filled in place; a bad item therefore stays half
        // read at the end of the vector when the reader fails.
        return read_sequence(
            v, [&](PyObject* item) { return read_mora(item, &out->moras.emplace_back()); });
      case 1:
        return read_accent(v, &out->accent);
      case 2:
        if (is_none(v)) return true;
        return read_mora(v, &out->pause_mora.emplace());
      default:
        return read_bool(v, &out->is_interrogative);
    }
  });
}

// Expects keys already in the form of kAudioQueryFields; audio_query_from_py renames them
// beforehand. Phrases are read through read_accent_phrase, and their moras through read_mora, so
// an error at any depth ends the whole read.
bool read_audio_query(PyObject* value, AudioQuery* out) {
  *out = AudioQuery{};
  return read_record(value, kAudioQueryShape, [&](std::size_t field, PyObject* v) {
    switch (field) {
      case 0:
        out->accent_phrases.clear();
        return read_sequence(v, [&](PyObject* item) {
          return read_accent_phrase(item, &out->accent_phrases.emplace_back());
        });
      case 1:
        return read_positive_finite(v, &out->speed_scale);
      case 2:
        return read_finite_f32(v, &out->pitch_scale);
      case 3:
        return read_finite_f32(v, &out->intonation_scale);
      case 4:
        return read_positive_finite(v, &out->volume_scale);
      case 5:
        return read_positive_finite(v, &out->pre_phoneme_length);
      case 6:
        return read_positive_finite(v, &out->post_phoneme_length);
      case 7:
        return read_sampling_rate(v, &out->output_sampling_rate);
      case 8:
        return read_bool(v, &out->output_stereo);
      default:
        if (is_none(v)) return true;
        return read_text(v, "a string", &out->kana.emplace());
    }
  });
}

bool audio_query_from_py(PyObject* obj, AudioQuery* out) {
  constexpr const char* kName = "audio_query";
  PyRef dict = dataclass_asdict(obj);
  if (!dict) return prefix_argument_error(kName);
  PyRef keyed = camel_case_keys(dict.get(), {"accent_phrases"});
  if (!keyed) return prefix_argument_error(kName);
  if (!read_audio_query(keyed.get(), out)) {
    // The order matters: the reader's error must still be pending to become the cause of
    // InvalidQueryError, and the argument name is then put on that new error. Failures of the two
    // steps above get the argument name alone.
    raise_invalid_query("AudioQuery");
    return prefix_argument_error(kName);
  }
  return true;
}

// Adds no argument name to either failure; accent_phrases_from_py does that for its items.
bool accent_phrase_from_py(PyObject* obj, AccentPhrase* out) {
  PyRef dict = dataclass_asdict(obj);
  if (!dict) return false;
  if (!read_accent_phrase(dict.get(), out)) return raise_invalid_query("アクセント句");
  return true;
}

bool accent_phrases_from_py(PyObject* obj, std::vector<AccentPhrase>* out) {
  constexpr const char* kName = "accent_phrases";
  // Lists and subclasses of list pass; a tuple or other sequence is refused.
  if (!PyList_Check(obj)) {
    raise_cast_error(obj, "list");
    return prefix_argument_error(kName);
  }
  // Gathered aside and moved out at the end, so `*out` keeps its old contents if any item fails.
  std::vector<AccentPhrase> phrases;
  // Flattening an item can run Python code that alters the list, so the size is read anew on each
  // pass and the item is held by a reference of its own.
  for (Py_ssize_t i = 0; i < PyList_Size(obj); ++i) {
    PyRef item = PyRef::borrow(PyList_GetItem(obj, i));
    if (!item || !accent_phrase_from_py(item.get(), &phrases.emplace_back())) {
      return prefix_argument_error(kName);
    }
  }
  *out = std::move(phrases);
  return true;
}

PyRef mora_to_python(const Mora& mora) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return {};
  PyObject* d = dict.get();
  // The chain stops at the first failure, so later values are not even created. New values go in
  // unchecked: set_item is relied on to take the reference and to fail on null.
  const bool ok =
      set_item(d, "text", text_to_python(mora.text)) &&
      set_item(
          d, "consonant",
          mora.consonant ? text_to_python(fmt_consonant(*mora.consonant)) : none_to_python()) &&
      set_item(d, "consonant_length",
               mora.consonant_length ? f32_to_python(*mora.consonant_length) : none_to_python()) &&
      set_item(d, "vowel", text_to_python(fmt_mora_tail(mora.vowel))) &&
      set_item(d, "vowel_length", f32_to_python(mora.vowel_length)) &&
      set_item(d, "pitch", f32_to_python(mora.pitch));
  return ok ? std::move(dict) : PyRef();
}

PyRef accent_phrase_to_python(const AccentPhrase& phrase) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return {};
  PyObject* d = dict.get();
  PyRef moras = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(phrase.moras.size())));
  if (!moras) return {};
  for (std::size_t i = 0; i < phrase.moras.size(); ++i) {
    PyRef mora = mora_to_python(phrase.moras[i]);
    if (!mora) return {};
    PyList_SetItem(moras.get(), static_cast<Py_ssize_t>(i), mora.release());
  }
  // `moras` gives up its list here and is empty afterwards.
  const bool ok = set_item(d, "moras", moras.release()) &&
                  set_item(d, "accent", PyLong_FromUnsignedLongLong(phrase.accent)) &&
                  set_item(d, "pause_mora",
                           phrase.pause_mora ? mora_to_python(*phrase.pause_mora).release()
                                             : none_to_python()) &&
                  set_item(d, "is_interrogative", bool_to_python(phrase.is_interrogative));
  return ok ? std::move(dict) : PyRef();
}

PyObject* audio_query_to_python(const AudioQuery& query) {
  // The classes are looked up before any conversion, so a missing one fails early, and the
  // references keep them alive until the calls below.
  PyRef audio_query_cls = module_attr("quorlith_core", "AudioQuery");
  if (!audio_query_cls) return nullptr;
  PyRef accent_phrase_cls = module_attr("quorlith_core", "AccentPhrase");
  if (!accent_phrase_cls) return nullptr;
  PyRef mora_cls = module_attr("quorlith_core", "Mora");
  if (!mora_cls) return nullptr;

  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return nullptr;
  PyObject* d = dict.get();
  PyRef phrases = PyRef::steal(PyList_New(0));
  if (!phrases) return nullptr;
  for (const AccentPhrase& phrase : query.accent_phrases) {
    PyRef item = accent_phrase_to_python(phrase);
    // Unlike PyList_SetItem, PyList_Append adds its own reference, so `item` keeps and drops its
    // own.
    if (!item || PyList_Append(phrases.get(), item.get()) < 0) return nullptr;
  }
  const bool ok = set_item(d, "accent_phrases", phrases.release()) &&
                  set_item(d, "speedScale", f32_to_python(query.speed_scale)) &&
                  set_item(d, "pitchScale", f32_to_python(query.pitch_scale)) &&
                  set_item(d, "intonationScale", f32_to_python(query.intonation_scale)) &&
                  set_item(d, "volumeScale", f32_to_python(query.volume_scale)) &&
                  set_item(d, "prePhonemeLength", f32_to_python(query.pre_phoneme_length)) &&
                  set_item(d, "postPhonemeLength", f32_to_python(query.post_phoneme_length)) &&
                  set_item(d, "outputSamplingRate",
                           PyLong_FromUnsignedLong(query.output_sampling_rate.get())) &&
                  set_item(d, "outputStereo", bool_to_python(query.output_stereo)) &&
                  set_item(d, "kana", query.kana ? text_to_python(*query.kana) : none_to_python());
  if (!ok) return nullptr;

  // Second pass, from phrase dicts to phrase objects. `dicts` keeps the list alive while the
  // borrowed items from PyList_GetItem are in use.
  PyRef dicts = take_present(d, "accent_phrases");
  PyRef objects = PyRef::steal(PyList_New(PyList_Size(dicts.get())));
  if (!objects) return nullptr;
  for (Py_ssize_t i = 0; i < PyList_Size(dicts.get()); ++i) {
    PyRef object = accent_phrase_object(PyList_GetItem(dicts.get(), i), accent_phrase_cls.get(),
                                        mora_cls.get());
    if (!object) return nullptr;
    PyList_SetItem(objects.get(), i, object.release());
  }
  if (!set_item(d, "accent_phrases", objects.release())) return nullptr;
  // Must come before the call, because keyword names have to match the data class's fields:
  // "speedScale" becomes "speed_scale".
  if (!snake_case_keys(d)) return nullptr;
  return call_with_keywords(audio_query_cls.get(), d).release();
}

// Looks the two classes up once for the whole list; an empty vector gives an empty list.
PyObject* accent_phrases_to_python(const std::vector<AccentPhrase>& phrases) {
  PyRef accent_phrase_cls = module_attr("quorlith_core", "AccentPhrase");
  if (!accent_phrase_cls) return nullptr;
  PyRef mora_cls = module_attr("quorlith_core", "Mora");
  if (!mora_cls) return nullptr;
  return accent_phrase_objects(phrases, accent_phrase_cls.get(), mora_cls.get()).release();
}

}  // namespace quorlith::python
