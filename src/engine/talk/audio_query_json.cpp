#include "engine/talk/audio_query_json.h"

#include <limits>

#include "debug_text.h"
#include "json/record.h"
#include "numerics/float_check.h"

namespace quorlith {
namespace {

using json::Field;
using json::Presence;

constexpr Field kMoraFields[] = {
    {"text"},
    {"consonant", Presence::Optional},
    {"consonant_length", Presence::Optional},
    {"vowel"},
    {"vowel_length"},
    {"pitch"},
};
constexpr json::RecordShape kMoraShape{"struct Mora", "struct Mora with 6 elements", kMoraFields};

constexpr Field kAccentPhraseFields[] = {
    {"moras"},
    {"accent"},
    {"pause_mora", Presence::Optional},
    {"is_interrogative", Presence::Defaulted},
};
constexpr json::RecordShape kAccentPhraseShape{
    "struct AccentPhrase", "struct AccentPhrase with 4 elements", kAccentPhraseFields};

constexpr Field kAudioQueryFields[] = {
    {"accent_phrases"},           {"speedScale"},         {"pitchScale"},
    {"intonationScale"},          {"volumeScale"},        {"prePhonemeLength"},
    {"postPhonemeLength"},        {"outputSamplingRate"}, {"outputStereo"},
    {"kana", Presence::Optional},
};
constexpr json::RecordShape kAudioQueryShape{
    "struct AudioQuery", "struct AudioQuery with 10 elements", kAudioQueryFields};

bool reject(json::Reader& r, FloatRejection rejection) {
  return r.fail_unplaced(std::string(float_rejection_text(rejection)));
}

bool read_consonant(json::Reader& r, Consonant* out) {
  std::string text;
  if (!r.read_string(&text, kExpectConsonant)) return false;
  Result<Consonant> consonant = parse_consonant(text);
  if (!consonant)
    return json::fail_invalid_value(r, "string " + debug_quote(text), kExpectConsonant);
  *out = *consonant;
  return true;
}

bool read_mora_tail(json::Reader& r, MoraTail* out) {
  std::string text;
  if (!r.read_string(&text, kExpectNonConsonant)) return false;
  Result<MoraTail> tail = parse_non_consonant(text);
  if (!tail) return json::fail_invalid_value(r, "string " + debug_quote(text), kExpectNonConsonant);
  *out = std::move(*tail);
  return true;
}

}  // namespace

bool read_positive_finite(json::Reader& r, PositiveFinite* out) {
  float value = 0;
  if (!json::read_f32(r, &value)) return false;
  FloatRejection rejection{};
  const auto checked = PositiveFinite::make(value, &rejection);
  if (!checked) return reject(r, rejection);
  *out = *checked;
  return true;
}

bool read_finite_f32(json::Reader& r, float* out) {
  float value = 0;
  if (!json::read_f32(r, &value)) return false;
  if (const auto rejection = check_finite(value)) return reject(r, *rejection);
  *out = value;
  return true;
}

bool read_sampling_rate(json::Reader& r, SamplingRate* out) {
  json::Number n;
  if (!r.read_number(&n, kExpectSamplingRate)) return false;
  if (n.kind() == json::Number::Kind::Float) {
    return json::fail_invalid_type(r, n.unexpected(), kExpectSamplingRate);
  }
  if (n.kind() == json::Number::Kind::Unsigned &&
      n.as_unsigned() <= std::numeric_limits<std::uint32_t>::max()) {
    Result<SamplingRate> rate = SamplingRate::make(static_cast<std::uint32_t>(n.as_unsigned()));
    if (rate) {
      *out = *rate;
      return true;
    }
  }
  return json::fail_invalid_value(r, n.unexpected(), kExpectSamplingRate);
}

bool read_mora(json::Reader& r, Mora* out) {
  *out = Mora{};
  return json::read_record(r, kMoraShape, [&](std::size_t field) {
    switch (field) {
      case 0:
        return r.read_string(&out->text);
      case 1:
        return json::read_optional(r, &out->consonant,
                                   [&](Consonant* c) { return read_consonant(r, c); });
      case 2:
        return json::read_optional(r, &out->consonant_length,
                                   [&](PositiveFinite* v) { return read_positive_finite(r, v); });
      case 3:
        return read_mora_tail(r, &out->vowel);
      case 4:
        return read_positive_finite(r, &out->vowel_length);
      default:
        return read_finite_f32(r, &out->pitch);
    }
  });
}

bool read_accent_phrase(json::Reader& r, AccentPhrase* out) {
  *out = AccentPhrase{};
  return json::read_record(r, kAccentPhraseShape, [&](std::size_t field) {
    switch (field) {
      case 0:
        out->moras.clear();
        return json::read_sequence(r, [&] { return read_mora(r, &out->moras.emplace_back()); });
      case 1: {
        std::size_t accent = 0;
        if (!json::read_nonzero_usize(r, &accent)) return false;
        out->accent = accent;
        return true;
      }
      case 2:
        return json::read_optional(r, &out->pause_mora, [&](Mora* m) { return read_mora(r, m); });
      default:
        return r.read_bool(&out->is_interrogative);
    }
  });
}

bool read_audio_query(json::Reader& r, AudioQuery* out) {
  *out = AudioQuery{};
  return json::read_record(r, kAudioQueryShape, [&](std::size_t field) {
    switch (field) {
      case 0:
        out->accent_phrases.clear();
        return json::read_sequence(
            r, [&] { return read_accent_phrase(r, &out->accent_phrases.emplace_back()); });
      case 1:
        return read_positive_finite(r, &out->speed_scale);
      case 2:
        return read_finite_f32(r, &out->pitch_scale);
      case 3:
        return read_finite_f32(r, &out->intonation_scale);
      case 4:
        return read_positive_finite(r, &out->volume_scale);
      case 5:
        return read_positive_finite(r, &out->pre_phoneme_length);
      case 6:
        return read_positive_finite(r, &out->post_phoneme_length);
      case 7:
        return read_sampling_rate(r, &out->output_sampling_rate);
      case 8:
        return r.read_bool(&out->output_stereo);
      default:
        return json::read_optional(r, &out->kana, [&](std::string* s) { return r.read_string(s); });
    }
  });
}

CauseOr<AudioQuery> audio_query_from_json(std::string_view text) {
  return json::read_document<AudioQuery>(text, read_audio_query);
}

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
  return std::move(w).take();
}

}  // namespace quorlith
