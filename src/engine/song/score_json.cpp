#include "engine/song/score_json.h"

#include "debug_text.h"
#include "engine/talk/audio_query_json.h"
#include "json/record.h"

namespace quorlith {
namespace {

using json::Field;
using json::Presence;

constexpr Field kScoreFields[] = {{"notes"}};
constexpr json::RecordShape kScoreShape{"struct Score", "struct Score with 1 element",
                                        kScoreFields};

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

constexpr Field kFrameAudioQueryFields[] = {
    {"f0"}, {"volume"}, {"phonemes"}, {"volumeScale"}, {"outputSamplingRate"}, {"outputStereo"},
};
constexpr json::RecordShape kFrameAudioQueryShape{
    "struct FrameAudioQuery", "struct FrameAudioQuery with 6 elements", kFrameAudioQueryFields};

// null for none; the types have no default value for the generic optional reader.
template <class T, class Read>
bool read_nullable(json::Reader& r, std::optional<T>* out, Read&& read) {
  bool is_null = false;
  if (!r.read_null(&is_null)) return false;
  out->reset();
  if (is_null) return true;
  return read(out);
}

bool read_optional_note_id(json::Reader& r, std::optional<NoteId>* out) {
  return read_nullable(r, out, [&](std::optional<NoteId>* id) {
    std::string text;
    if (!r.read_string(&text)) return false;
    id->emplace(std::move(text));
    return true;
  });
}

bool read_note_key(json::Reader& r, std::optional<NoteKey>* out) {
  json::Number n;
  if (!r.read_number(&n, kExpectNoteKey)) return false;
  if (n.kind() == json::Number::Kind::Float) {
    return json::fail_invalid_type(r, n.unexpected(), kExpectNoteKey);
  }
  const std::optional<NoteKey> key =
      n.kind() == json::Number::Kind::Unsigned && n.as_unsigned() <= NoteKey::kMax
          ? NoteKey::make(static_cast<std::int64_t>(n.as_unsigned()))
          : std::nullopt;
  if (!key) return json::fail_invalid_value(r, n.unexpected(), kExpectNoteKey);
  *out = key;
  return true;
}

bool read_lyric_text(json::Reader& r, Lyric* out) {
  std::string text;
  if (!r.read_string(&text, kExpectLyric)) return false;
  const std::optional<Lyric> lyric = Lyric::parse(text);
  if (!lyric) return json::fail_invalid_value(r, "string " + debug_quote(text), kExpectLyric);
  *out = *lyric;
  return true;
}

bool read_frame_count(json::Reader& r, U53* out) {
  std::uint64_t value = 0;
  if (!json::read_u64(r, &value, kExpectFrameCount)) return false;
  const std::optional<U53> count = U53::make(value);
  if (!count) {
    return json::fail_invalid_value(r, json::Number::from_unsigned(value).unexpected(),
                                    kExpectFrameCount);
  }
  *out = *count;
  return true;
}

bool read_phoneme_text(json::Reader& r, Phoneme* out) {
  std::string text;
  if (!r.read_string(&text, kExpectPhoneme)) return false;
  Result<Phoneme> phoneme = parse_phoneme(text);
  if (!phoneme) return json::fail_invalid_value(r, "string " + debug_quote(text), kExpectPhoneme);
  *out = std::move(*phoneme);
  return true;
}

bool read_positive_finite_list(json::Reader& r, std::vector<PositiveFinite>* out) {
  out->clear();
  return json::read_sequence(r, [&] { return read_positive_finite(r, &out->emplace_back()); });
}

bool read_finite_list(json::Reader& r, std::vector<float>* out) {
  out->clear();
  return json::read_sequence(r, [&] { return read_finite_f32(r, &out->emplace_back()); });
}

void write_optional_note_id(json::Writer& w, const std::optional<NoteId>& id) {
  if (id) {
    w.string(id->text());
  } else {
    w.null();
  }
}

}  // namespace

bool read_note(json::Reader& r, Note* out) {
  *out = Note{};
  return json::read_record(r, kNoteShape, [&](std::size_t field) {
    switch (field) {
      case 0:
        return read_optional_note_id(r, &out->id);
      case 1:
        return read_nullable(r, &out->key,
                             [&](std::optional<NoteKey>* key) { return read_note_key(r, key); });
      case 2:
        return read_lyric_text(r, &out->lyric);
      default:
        return read_frame_count(r, &out->frame_length);
    }
  });
}

bool read_score(json::Reader& r, Score* out) {
  *out = Score{};
  return json::read_record(r, kScoreShape, [&](std::size_t) {
    out->notes.clear();
    return json::read_sequence(r, [&] { return read_note(r, &out->notes.emplace_back()); });
  });
}

bool read_frame_phoneme(json::Reader& r, FramePhoneme* out) {
  *out = FramePhoneme{Phoneme::of(PhonemeCode::pau), U53(), std::nullopt};
  return json::read_record(r, kFramePhonemeShape, [&](std::size_t field) {
    switch (field) {
      case 0:
        return read_phoneme_text(r, &out->phoneme);
      case 1:
        return read_frame_count(r, &out->frame_length);
      default:
        return read_optional_note_id(r, &out->note_id);
    }
  });
}

bool read_frame_audio_query(json::Reader& r, FrameAudioQuery* out) {
  *out = FrameAudioQuery{};
  return json::read_record(r, kFrameAudioQueryShape, [&](std::size_t field) {
    switch (field) {
      case 0:
        return read_positive_finite_list(r, &out->f0);
      case 1:
        return read_finite_list(r, &out->volume);
      case 2:
        out->phonemes.clear();
        return json::read_sequence(r, [&] {
          FramePhoneme& phoneme =
              out->phonemes.emplace_back(FramePhoneme{Phoneme::of(PhonemeCode::pau), U53(), {}});
          return read_frame_phoneme(r, &phoneme);
        });
      case 3:
        return read_positive_finite(r, &out->volume_scale);
      case 4:
        return read_sampling_rate(r, &out->output_sampling_rate);
      default:
        return r.read_bool(&out->output_stereo);
    }
  });
}

CauseOr<Score> score_from_json(std::string_view text) {
  return json::read_document<Score>(text, read_score);
}

CauseOr<FrameAudioQuery> frame_audio_query_from_json(std::string_view text) {
  return json::read_document<FrameAudioQuery>(text, read_frame_audio_query);
}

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
  return std::move(w).take();
}

std::string frame_audio_query_to_json(const FrameAudioQuery& query) {
  json::Writer w;
  write_frame_audio_query(w, query);
  return std::move(w).take();
}

}  // namespace quorlith
