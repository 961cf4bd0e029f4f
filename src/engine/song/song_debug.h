#pragma once

// Debug texts of the song records, in the record form with their fields in declaration
// order: Note { id: Some(NoteId("n1")), key: Some(60), lyric: "カ", frame_length: 40 }.

#include <string>

#include "engine/song/score.h"

namespace quorlith {

std::string debug_text(const NoteId& id);
std::string debug_text(NoteKey key);
std::string debug_text(const Lyric& lyric);
std::string debug_text(const Note& note);
std::string debug_text(const Score& score);
std::string debug_text(const FramePhoneme& phoneme);
std::string debug_text(const FrameAudioQuery& query);

}  // namespace quorlith
