#pragma once

// The JSON text form of talk queries. Writing is compact with every key in declaration
// order (absent optionals as null); reading accepts objects (keys in any order, unknown
// keys dropped, duplicates refused) or arrays of the field values, and applies each
// field's check. A fault's text is the reader's message and its position.
//
//   CauseOr<AudioQuery> query = audio_query_from_json(text);
//   if (!query) report(query.error()->message());
//   std::string back = audio_query_to_json(query);

#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/talk/audio_query.h"
#include "json/reader.h"
#include "json/writer.h"

namespace quorlith {

inline constexpr std::string_view kExpectSamplingRate =
    "a 32-bit unsigned integer that is a non-zero multiple of 24000";

std::string audio_query_to_json(const AudioQuery& query);
void write_audio_query(json::Writer& w, const AudioQuery& query);
void write_accent_phrase(json::Writer& w, const AccentPhrase& phrase);
void write_mora(json::Writer& w, const Mora& mora);

// The whole text must be one query, white space around it allowed.
// Fails with the fault's text as the cause.
CauseOr<AudioQuery> audio_query_from_json(std::string_view text);

// Record readers, for documents that embed these records.
CauseOr<AudioQuery> read_audio_query(json::Reader& r);
CauseOr<AccentPhrase> read_accent_phrase(json::Reader& r);
CauseOr<Mora> read_mora(json::Reader& r);

// A number as a checked float: "Number is NaN/infinite/negative" as a fault placed by
// the enclosing record.
CauseOr<PositiveFinite> read_positive_finite(json::Reader& r);
CauseOr<float> read_finite_f32(json::Reader& r);
CauseOr<SamplingRate> read_sampling_rate(json::Reader& r);

}  // namespace quorlith
