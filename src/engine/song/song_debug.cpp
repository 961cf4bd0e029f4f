/*
 * Builds debug texts from the inside out: each record asks the debug_text overload of every member
 * for its text and joins the results under the member's name. Optional and list members go through
 * overloads too, so a new member type needs one of its own.
 */
#include "engine/song/song_debug.h"

#include "base/debug_text.h"
#include "engine/talk/talk_debug.h"
#include "numerics/numerics_debug.h"

namespace quorlith {

std::string debug_text(const NoteId& id) {
  return debug_wrap("NoteId", debug_quote(id.text()));
}

// The bare number, without the type's name, unlike NoteId.
std::string debug_text(NoteKey key) {
  return std::to_string(key.get());
}

// A rest shows as "", the quoted empty text.
std::string debug_text(const Lyric& lyric) {
  return debug_quote(lyric.text());
}

std::string debug_text(const Note& note) {
  return DebugStruct("Note")
      .field("id", debug_text(note.id))
      .field("key", debug_text(note.key))
      .field("lyric", debug_text(note.lyric))
      .field("frame_length", debug_text(note.frame_length))
      .finish();
}

std::string debug_text(const Score& score) {
  return DebugStruct("Score").field("notes", debug_text(score.notes)).finish();
}

std::string debug_text(const FramePhoneme& phoneme) {
  return DebugStruct("FramePhoneme")
      .field("phoneme", debug_text(phoneme.phoneme))
      .field("frame_length", debug_text(phoneme.frame_length))
      .field("note_id", debug_text(phoneme.note_id))
      .finish();
}

// Labels are the C++ member names, so `volume_scale` here is `volumeScale` in the JSON.
std::string debug_text(const FrameAudioQuery& query) {
  return DebugStruct("FrameAudioQuery")
      .field("f0", debug_text(query.f0))
      .field("volume", debug_text(query.volume))
      .field("phonemes", debug_text(query.phonemes))
      .field("volume_scale", debug_text(query.volume_scale))
      .field("output_sampling_rate", debug_text(query.output_sampling_rate))
      .field("output_stereo", debug_text(query.output_stereo))
      .finish();
}

}  // namespace quorlith
