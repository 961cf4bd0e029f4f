/*
 * Turns talk queries into JSON text and back. Each record has a field table; its reader hands that
 * table to json::read_record with a callback that gets a field's index and stores the parsed
 * value, while the writers spell out the same keys by hand. Readers and writers nest alike: a
 * query holds accent phrases, which hold moras. Number readers check a value before it reaches a
 * record, and a failure passes up through QL_TRY to the caller. A field therefore has to agree in
 * three places: table, reader switch and writer.
 */
#include "engine/talk/audio_query_json.h"

#include <limits>

#include "base/debug_text.h"
#include "json/record.h"
#include "numerics/float_check.h"

namespace quorlith {
namespace {

using json::Field;
using json::Presence;

// The position of a row is the index read_mora switches on: row 2, consonant_length, is case 2.
// Array input carries no keys and depends on the same order, so moving a row changes which arrays
// are accepted.
constexpr Field kMoraFields[] = {
    {"text"},
    {"consonant", Presence::Optional},
    {"consonant_length", Presence::Optional},
    {"vowel"},
    {"vowel_length"},
    {"pitch"},
};
// The element count in the second text is typed by hand and has to follow the table.
constexpr json::RecordShape kMoraShape{"struct Mora", "struct Mora with 6 elements", kMoraFields};

// Only is_interrogative is Defaulted: when it is left out, the phrase keeps the false that
// AccentPhrase starts with.
constexpr Field kAccentPhraseFields[] = {
    {"moras"},
    {"accent"},
    {"pause_mora", Presence::Optional},
    {"is_interrogative", Presence::Defaulted},
};
constexpr json::RecordShape kAccentPhraseShape{
    "struct AccentPhrase", "struct AccentPhrase with 4 elements", kAccentPhraseFields};

// The spelling is mixed: accent_phrases has an underscore, the scales and output settings are in
// camel case. Each key must match write_audio_query letter for letter; otherwise the written key
// would be dropped as unknown and the field would count as missing.
constexpr Field kAudioQueryFields[] = {
    {"accent_phrases"},           {"speedScale"},         {"pitchScale"},
    {"intonationScale"},          {"volumeScale"},        {"prePhonemeLength"},
    {"postPhonemeLength"},        {"outputSamplingRate"}, {"outputStereo"},
    {"kana", Presence::Optional},
};
constexpr json::RecordShape kAudioQueryShape{
    "struct AudioQuery", "struct AudioQuery with 10 elements", kAudioQueryFields};

Cause reject(const json::Reader& r, FloatRejection rejection) {
  return r.fail_unplaced(std::string(float_rejection_text(rejection)));
}

CauseOr<Consonant> read_consonant(json::Reader& r) {
  QL_TRY_ASSIGN(const std::string text, r.read_string(kExpectConsonant));
  Result<Consonant> consonant = parse_consonant(text);
  if (!consonant) {
    // The parser's own error is dropped in favour of a fault that quotes the string and says what
    // was expected.
    return json::fail_invalid_value(r, "string " + debug_quote(text), kExpectConsonant);
  }
  return *consonant;
}

CauseOr<MoraTail> read_mora_tail(json::Reader& r) {
  QL_TRY_ASSIGN(const std::string text, r.read_string(kExpectNonConsonant));
  Result<MoraTail> tail = parse_non_consonant(text);
  if (!tail) return json::fail_invalid_value(r, "string " + debug_quote(text), kExpectNonConsonant);
  return std::move(*tail);
}

}  // namespace

CauseOr<PositiveFinite> read_positive_finite(json::Reader& r) {
  QL_TRY_ASSIGN(const float value, json::read_f32(r));
  const auto checked = PositiveFinite::make(value);
  if (!checked) return reject(r, checked.error());
  return *checked;
}

// Serves pitch, pitchScale and intonationScale, which may be negative: -0.5 passes here but fails
// read_positive_finite.
CauseOr<float> read_finite_f32(json::Reader& r) {
  QL_TRY_ASSIGN(const float value, json::read_f32(r));
  if (const auto rejection = check_finite(value)) return reject(r, *rejection);
  return value;
}

CauseOr<SamplingRate> read_sampling_rate(json::Reader& r) {
  QL_TRY_ASSIGN(const json::Number n, r.read_number(kExpectSamplingRate));
  // A number of kind Float is refused as a wrong type, without a look at its value.
  if (n.kind() == json::Number::Kind::Float) {
    return json::fail_invalid_type(r, n.unexpected(), kExpectSamplingRate);
  }
  // The range test must come before the cast, which would wrap: 4294991296 is 2^32 + 24000 and
  // would turn into an acceptable 24000.
  if (n.kind() == json::Number::Kind::Unsigned &&
      n.as_unsigned() <= std::numeric_limits<std::uint32_t>::max()) {
    Result<SamplingRate> rate = SamplingRate::make(static_cast<std::uint32_t>(n.as_unsigned()));
    if (rate) return *rate;
  }
  // Reached by integers that are not Unsigned, by those above 32 bits, and by those
  // SamplingRate::make refuses, such as 0.
  return json::fail_invalid_value(r, n.unexpected(), kExpectSamplingRate);
}

CauseOr<Mora> read_mora(json::Reader& r) {
  Mora mora;
  QL_TRY(json::read_record(r, kMoraShape, [&](std::size_t field) -> CauseOr<void> {
    switch (field) {
      case 0:
        return json::store(mora.text, r.read_string());
      case 1:
        return json::store(mora.consonant,
                           json::read_optional(r, [&] { return read_consonant(r); }));
      // The consonant and its length are read independently and not compared here.
      case 2:
        return json::store(mora.consonant_length,
                           json::read_optional(r, [&] { return read_positive_finite(r); }));
      case 3:
        return json::store(mora.vowel, read_mora_tail(r));
      case 4:
        return json::store(mora.vowel_length, read_positive_finite(r));
      // The default stands for the last row, pitch. A row appended to kMoraFields would land here
      // too unless it gets a case of its own.
      default:
        return json::store(mora.pitch, read_finite_f32(r));
    }
  }));
  return mora;
}

CauseOr<AccentPhrase> read_accent_phrase(json::Reader& r) {
  AccentPhrase phrase;
  QL_TRY(json::read_record(r, kAccentPhraseShape, [&](std::size_t field) -> CauseOr<void> {
    switch (field) {
      case 0:
        return json::store(phrase.moras, json::read_sequence(r, [&] { return read_mora(r); }));
      case 1:
        // Zero is refused because the accent counts from 1. It is not compared with the number of
        // moras here, which may not have been read yet, as object keys come in any order.
        return json::store(phrase.accent, json::read_nonzero_usize(r));
      case 2:
        return json::store(phrase.pause_mora, json::read_optional(r, [&] { return read_mora(r); }));
      default:
        return json::store(phrase.is_interrogative, r.read_bool());
    }
  }));
  return phrase;
}

CauseOr<AudioQuery> read_audio_query(json::Reader& r) {
  AudioQuery query;
  QL_TRY(json::read_record(r, kAudioQueryShape, [&](std::size_t field) -> CauseOr<void> {
    switch (field) {
      case 0:
        return json::store(query.accent_phrases,
                           json::read_sequence(r, [&] { return read_accent_phrase(r); }));
      case 1:
        return json::store(query.speed_scale, read_positive_finite(r));
      case 2:
        return json::store(query.pitch_scale, read_finite_f32(r));
      case 3:
        return json::store(query.intonation_scale, read_finite_f32(r));
      case 4:
        return json::store(query.volume_scale, read_positive_finite(r));
      case 5:
        return json::store(query.pre_phoneme_length, read_positive_finite(r));
      case 6:
        return json::store(query.post_phoneme_length, read_positive_finite(r));
      case 7:
        return json::store(query.output_sampling_rate, read_sampling_rate(r));
      case 8:
        return json::store(query.output_stereo, r.read_bool());
      default:
        return json::store(query.kana, json::read_optional(r, [&] { return r.read_string(); }));
    }
  }));
  return query;
}

// Uses the same record reader that embedding documents call, so both routes apply the same field
// checks.
CauseOr<AudioQuery> audio_query_from_json(std::string_view text) {
  return json::read_document(text, read_audio_query);
}

// Writes one object at the writer's current place, so the caller must have opened an array or
// written a key first. It serves both the moras array and pause_mora.
void write_mora(json::Writer& w, const Mora& mora) {
  w.begin_object();
  w.key("text");
  w.string(mora.text);
  w.key("consonant");
  if (mora.consonant) {
    w.string(fmt_consonant(*mora.consonant));
  } else {
    w.null();
  }
  w.key("consonant_length");
  if (mora.consonant_length) {
    w.f32(mora.consonant_length->get());
  } else {
    w.null();
  }
  w.key("vowel");
  w.string(fmt_mora_tail(mora.vowel));
  w.key("vowel_length");
  w.f32(mora.vowel_length.get());
  w.key("pitch");
  // Written without a check: JSON has no form for NaN or infinity, so this relies on the record's
  // rule that pitch is finite.
  w.f32(mora.pitch);
  w.end_object();
}

void write_accent_phrase(json::Writer& w, const AccentPhrase& phrase) {
  w.begin_object();
  w.key("moras");
  w.begin_array();
  for (const Mora& mora : phrase.moras) write_mora(w, mora);
  w.end_array();
  w.key("accent");
  w.u64(phrase.accent);
  w.key("pause_mora");
  if (phrase.pause_mora) {
    write_mora(w, *phrase.pause_mora);
  } else {
    w.null();
  }
  w.key("is_interrogative");
  w.boolean(phrase.is_interrogative);
  w.end_object();
}

void write_audio_query(json::Writer& w, const AudioQuery& query) {
  w.begin_object();
  w.key("accent_phrases");
  w.begin_array();
  for (const AccentPhrase& phrase : query.accent_phrases) write_accent_phrase(w, phrase);
  w.end_array();
  w.key("speedScale");
  w.f32(query.speed_scale.get());
  w.key("pitchScale");
  w.f32(query.pitch_scale);
  w.key("intonationScale");
  w.f32(query.intonation_scale);
  w.key("volumeScale");
  w.f32(query.volume_scale.get());
  w.key("prePhonemeLength");
  w.f32(query.pre_phoneme_length.get());
  w.key("postPhonemeLength");
  w.f32(query.post_phoneme_length.get());
  w.key("outputSamplingRate");
  // Written as an integer because read_sampling_rate refuses floats.
  w.u64(query.output_sampling_rate.get());
  w.key("outputStereo");
  w.boolean(query.output_stereo);
  w.key("kana");
  if (query.kana) {
    w.string(*query.kana);
  } else {
    w.null();
  }
  w.end_object();
}

std::string audio_query_to_json(const AudioQuery& query) {
  json::Writer w;
  write_audio_query(w, query);
  // Gives up the writer to get its text, so nothing may be written to w afterwards.
  return std::move(w).take();
}

}  // namespace quorlith
