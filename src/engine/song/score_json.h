#pragma once

// The JSON text form of the song records, in the manner of the talk query's: compact
// writing with every key in declaration order (absent optionals as null); reading from
// objects (keys in any order, unknown keys dropped, duplicates refused) or arrays of the
// field values, with each field's check. A fault's text is the reader's message and its
// position.
//
//   CauseOr<Score> score = score_from_json(text);
//   if (!score) report(score.error()->message());

#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/song/score.h"
#include "json/reader.h"
#include "json/writer.h"

namespace quorlith {

inline constexpr std::string_view kExpectNoteKey = "an integer inside `0..=127`";
inline constexpr std::string_view kExpectFrameCount = "a 53-bit unsigned integer";

std::string score_to_json(const Score& score);
std::string frame_audio_query_to_json(const FrameAudioQuery& query);
void write_score(json::Writer& w, const Score& score);
void write_note(json::Writer& w, const Note& note);
void write_frame_audio_query(json::Writer& w, const FrameAudioQuery& query);
void write_frame_phoneme(json::Writer& w, const FramePhoneme& phoneme);

// The whole text must be one record, white space around it allowed.
// Fail with the fault's text as the cause.
CauseOr<Score> score_from_json(std::string_view text);
CauseOr<FrameAudioQuery> frame_audio_query_from_json(std::string_view text);

CauseOr<Score> read_score(json::Reader& r);
CauseOr<Note> read_note(json::Reader& r);
CauseOr<FrameAudioQuery> read_frame_audio_query(json::Reader& r);
CauseOr<FramePhoneme> read_frame_phoneme(json::Reader& r);

}  // namespace quorlith
