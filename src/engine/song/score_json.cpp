/*
 * Pairs a reader with a writer for each song record. Reading passes a shape that names the fields
 * to read_record, with a callback that stores each value by its field number; nested records call
 * the next reader down, from score to note and from query to frame phoneme. Small value readers
 * turn numbers and strings into checked types and report a rejected value through the reader. The
 * writers spell out the same keys by hand, so a field changed in a shape needs the same change in
 * its callback and its writer.
 */
#include "engine/song/score_json.h"

#include "base/debug_text.h"
#include "engine/talk/audio_query_json.h"
#include "json/record.h"

namespace quorlith {
namespace {

using json::Field;
using json::Presence;

constexpr Field kScoreFields[] = {{"notes"}};
constexpr json::RecordShape kScoreShape{"struct Score", "struct Score with 1 element",
                                        kScoreFields};

// The position in this table is the field number that read_note switches on, so reordering the
// entries means renumbering the cases.
constexpr Field kNoteFields[] = {
    {"id", Presence::Optional},
    {"key", Presence::Optional},
    {"lyric"},
    {"frame_length"},
};
constexpr json::RecordShape kNoteShape{"struct Note", "struct Note with 4 elements", kNoteFields};

constexpr Field kFramePhonemeFields[] = {
    {"phoneme"},
    {"frame_length"},
    {"note_id", Presence::Optional},
};
constexpr json::RecordShape kFramePhonemeShape{
    "struct FramePhoneme", "struct FramePhoneme with 3 elements", kFramePhonemeFields};

// These keys are camelCase where the note and phoneme records use snake_case;
// write_frame_audio_query repeats the same literals, and a difference would stop written text from
// reading back.
constexpr Field kFrameAudioQueryFields[] = {
    {"f0"}, {"volume"}, {"phonemes"}, {"volumeScale"}, {"outputSamplingRate"}, {"outputStereo"},
};
constexpr json::RecordShape kFrameAudioQueryShape{
    "struct FrameAudioQuery", "struct FrameAudioQuery with 6 elements", kFrameAudioQueryFields};

// The lambda names its return type because it returns both a cause, from the macro, and a NoteId;
// deduction could not unite the two.
CauseOr<std::optional<NoteId>> read_optional_note_id(json::Reader& r) {
  return json::read_optional(r, [&]() -> CauseOr<NoteId> {
    QL_TRY_ASSIGN(std::string text, r.read_string());
    return NoteId(std::move(text));
  });
}

// Two kinds of fault come out of here: a float is a wrong type, while an integer outside the
// range, such as 128, is a wrong value.
CauseOr<NoteKey> read_note_key(json::Reader& r) {
  QL_TRY_ASSIGN(const json::Number n, r.read_number(kExpectNoteKey));
  if (n.kind() == json::Number::Kind::Float) {
    return json::fail_invalid_type(r, n.unexpected(), kExpectNoteKey);
  }
  // The kind is tested before as_unsigned is called, and the bound before the cast, so the signed
  // conversion cannot alter the number.
  const std::optional<NoteKey> key =
      n.kind() == json::Number::Kind::Unsigned && n.as_unsigned() <= NoteKey::kMax
          ? NoteKey::make(static_cast<std::int64_t>(n.as_unsigned()))
          : std::nullopt;
  if (!key) return json::fail_invalid_value(r, n.unexpected(), kExpectNoteKey);
  return *key;
}

CauseOr<Lyric> read_lyric_text(json::Reader& r) {
  QL_TRY_ASSIGN(const std::string text, r.read_string(kExpectLyric));
  const std::optional<Lyric> lyric = Lyric::parse(text);
  // The fault quotes the text as it was received, before any change from hiragana to katakana.
  if (!lyric) return json::fail_invalid_value(r, "string " + debug_quote(text), kExpectLyric);
  return *lyric;
}

// Reads in two steps, as a full 64-bit integer and then against the narrower type: 2^53 passes the
// first and fails the second. Each step names the same expectation, so the caller sees one
// wording.
CauseOr<U53> read_frame_count(json::Reader& r) {
  QL_TRY_ASSIGN(const std::uint64_t value, json::read_u64(r, kExpectFrameCount));
  const std::optional<U53> count = U53::make(value);
  if (!count) {
    return json::fail_invalid_value(r, json::Number::from_unsigned(value).unexpected(),
                                    kExpectFrameCount);
  }
  return *count;
}

CauseOr<Phoneme> read_phoneme_text(json::Reader& r) {
  QL_TRY_ASSIGN(const std::string text, r.read_string(kExpectPhoneme));
  Result<Phoneme> phoneme = parse_phoneme(text);
  // The parser's own error is dropped in favour of a fault that carries the reader's position.
  if (!phoneme) return json::fail_invalid_value(r, "string " + debug_quote(text), kExpectPhoneme);
  return std::move(*phoneme);
}

// The caller has already written the key, so a value has to follow even when there is no id.
void write_optional_note_id(json::Writer& w, const std::optional<NoteId>& id) {
  if (id) {
    w.string(id->text());
  } else {
    w.null();
  }
}

}  // namespace

// Checks each field by itself. A key with an empty lyric, or a lyric without a key, is accepted
// here; validate_note checks that pair.
CauseOr<Note> read_note(json::Reader& r) {
  Note note;
  QL_TRY(json::read_record(r, kNoteShape, [&](std::size_t field) -> CauseOr<void> {
    switch (field) {
      case 0:
        return json::store(note.id, read_optional_note_id(r));
      case 1:
        return json::store(note.key, json::read_optional(r, [&] { return read_note_key(r); }));
      case 2:
        return json::store(note.lyric, read_lyric_text(r));
      // The last field uses `default`, so a field added to the shape without its own case would be
      // read as a frame count.
      default:
        return json::store(note.frame_length, read_frame_count(r));
    }
  }));
  return note;
}

CauseOr<Score> read_score(json::Reader& r) {
  Score score;
  // The shape has a single field, so its number is ignored.
  QL_TRY(json::read_record(r, kScoreShape, [&](std::size_t) {
    return json::store(score.notes, json::read_sequence(r, [&] { return read_note(r); }));
  }));
  return score;
}

CauseOr<FramePhoneme> read_frame_phoneme(json::Reader& r) {
  // The pause and the zero length are only starting values: neither field is marked optional in
  // the shape, so a successful read replaces both.
  FramePhoneme phoneme{Phoneme::of(PhonemeCode::pau), U53(), std::nullopt};
  QL_TRY(json::read_record(r, kFramePhonemeShape, [&](std::size_t field) -> CauseOr<void> {
    switch (field) {
      case 0:
        return json::store(phoneme.phoneme, read_phoneme_text(r));
      case 1:
        return json::store(phoneme.frame_length, read_frame_count(r));
      default:
        return json::store(phoneme.note_id, read_optional_note_id(r));
    }
  }));
  return phoneme;
}

// Array lengths are not compared here, as the phonemes may come before or after `f0` and `volume`.
// The warn_*_length_mismatch functions do that on the finished query.
CauseOr<FrameAudioQuery> read_frame_audio_query(json::Reader& r) {
  FrameAudioQuery query;
  QL_TRY(json::read_record(r, kFrameAudioQueryShape, [&](std::size_t field) -> CauseOr<void> {
    switch (field) {
      case 0:
        return json::store(query.f0,
                           json::read_sequence(r, [&] { return read_positive_finite(r); }));
      case 1:
        // Volumes need only be finite, while the `f0` values above must also pass the positive
        // check.
        return json::store(query.volume,
                           json::read_sequence(r, [&] { return read_finite_f32(r); }));
      case 2:
        return json::store(query.phonemes,
                           json::read_sequence(r, [&] { return read_frame_phoneme(r); }));
      case 3:
        return json::store(query.volume_scale, read_positive_finite(r));
      case 4:
        return json::store(query.output_sampling_rate, read_sampling_rate(r));
      default:
        return json::store(query.output_stereo, r.read_bool());
    }
  }));
  return query;
}

CauseOr<Score> score_from_json(std::string_view text) {
  return json::read_document(text, read_score);
}

CauseOr<FrameAudioQuery> frame_audio_query_from_json(std::string_view text) {
  return json::read_document(text, read_frame_audio_query);
}

// A rest of 10 frames without an id gives {"id":null,"key":null,"lyric":"","frame_length":10},
// which read_note takes back to an equal note.
void write_note(json::Writer& w, const Note& note) {
  w.begin_object();
  w.key("id");
  write_optional_note_id(w, note.id);
  w.key("key");
  if (note.key) {
    w.u64(note.key->get());
  } else {
    w.null();
  }
  w.key("lyric");
  // This is the stored katakana, so a note read with か is written with カ.
  w.string(note.lyric.text());
  w.key("frame_length");
  w.u64(note.frame_length.get());
  w.end_object();
}

void write_score(json::Writer& w, const Score& score) {
  w.begin_object();
  w.key("notes");
  w.begin_array();
  for (const Note& note : score.notes) write_note(w, note);
  w.end_array();
  w.end_object();
}

void write_frame_phoneme(json::Writer& w, const FramePhoneme& phoneme) {
  w.begin_object();
  w.key("phoneme");
  w.string(phoneme.phoneme.text());
  w.key("frame_length");
  w.u64(phoneme.frame_length.get());
  w.key("note_id");
  write_optional_note_id(w, phoneme.note_id);
  w.end_object();
}

void write_frame_audio_query(json::Writer& w, const FrameAudioQuery& query) {
  w.begin_object();
  w.key("f0");
  w.begin_array();
  for (PositiveFinite v : query.f0) w.f32(v.get());
  w.end_array();
  w.key("volume");
  w.begin_array();
  for (float v : query.volume) w.f32(v);
  w.end_array();
  w.key("phonemes");
  w.begin_array();
  for (const FramePhoneme& phoneme : query.phonemes) write_frame_phoneme(w, phoneme);
  w.end_array();
  w.key("volumeScale");
  w.f32(query.volume_scale.get());
  w.key("outputSamplingRate");
  w.u64(query.output_sampling_rate.get());
  w.key("outputStereo");
  w.boolean(query.output_stereo);
  w.end_object();
}

std::string score_to_json(const Score& score) {
  json::Writer w;
  write_score(w, score);
  // take() is called on an rvalue because it ends the writer's use; `w` is not touched afterwards.
  return std::move(w).take();
}

std::string frame_audio_query_to_json(const FrameAudioQuery& query) {
  json::Writer w;
  write_frame_audio_query(w, query);
  return std::move(w).take();
}

}  // namespace quorlith
