#pragma once

// A validated score as the singing models read it, and back into frame phonemes:
//
//   NoteFeatureArrays features = note_feature_arrays(score);
//   consonant lengths <- the consonant-length model (features)
//   lengths  = phoneme_lengths_from_notes(consonant_lengths, features.note_durations)
//   phonemes = join_frame_phonemes(lengths, phonemes_from_notes(score))
//   frames   = frame_note_arrays(pair_frame_phonemes_with_score(phonemes, score))
//   frames.phonemes, frames.notes -> pitch and volume models
//
// Lengths are frame counts; model-side integers are signed 64-bit. Per-frame arrays
// are sized with checked arithmetic: a frame total that overflows or could never be
// allocated throws std::bad_alloc before anything is allocated.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/song/score.h"
#include "engine/song/song_validation.h"

namespace quorlith {

// One element per note, in note order.
struct NoteFeatureArrays {
  std::vector<std::int64_t> note_durations;  // frame lengths
  std::vector<std::int64_t> consonants;      // consonant id; -1 without one and for rests
  std::vector<std::int64_t> vowels;          // vowel id; 0 (pau) for rests
};
NoteFeatureArrays note_feature_arrays(const ValidatedScore& score);

// The phoneme lengths for the predicted consonant lengths of the notes. The next note's
// consonant is sung before that note begins, so it is cut from the end of the current
// note; one that is negative or longer than the current note becomes half of it, and a
// zero consonant lists nothing. The last note keeps its whole length. Both lists are
// non-empty, equally long, and the first consonant length is 0 (the first note is a
// rest); anything else is an internal fault.
std::vector<U53> phoneme_lengths_from_notes(std::span<const std::int64_t> consonant_lengths,
                                            std::span<const std::int64_t> note_lengths);

struct NotePhoneme {
  std::int64_t phoneme_id;
  std::optional<NoteId> note_id;

  friend bool operator==(const NotePhoneme&, const NotePhoneme&) = default;
};
// Per note: pau for a rest; the consonant (when the mora has one), then the vowel.
std::vector<NotePhoneme> phonemes_from_notes(const ValidatedScore& score);

// The frame phonemes for the lengths and phonemes above, element by element (a length
// mismatch is an internal fault).
std::vector<FramePhoneme> join_frame_phonemes(std::span<const U53> lengths,
                                              std::span<const NotePhoneme> phonemes);

struct FramePhonemeInput {
  std::int64_t frame_length;
  std::int64_t phoneme_id;
  std::int64_t key;  // -1 for a rest

  friend bool operator==(const FramePhonemeInput&, const FramePhonemeInput&) = default;
};
FramePhonemeInput frame_phoneme_input(const FramePhoneme& phoneme, const ValidatedNote& note);

// The sum of the frame lengths, saturating (for messages).
std::uint64_t total_frame_length(std::span<const FramePhoneme> phonemes);
// The sum of the frame lengths as an element count of a per-frame int64 array; throws
// std::bad_alloc when the sum overflows or exceeds what such an array can hold.
std::size_t checked_frame_count(std::span<const FramePhoneme> phonemes);

// Per frame: the phoneme id, and the key of the note the phoneme belongs to (-1 for a
// rest). A consonant sung before its note's onset carries its own note's key.
struct FrameNoteArrays {
  std::vector<std::int64_t> phonemes;
  std::vector<std::int64_t> notes;
};
FrameNoteArrays frame_note_arrays(std::span<const FramePhonemeWithNote> pairs);

// The frame decoder's inputs: each phoneme's id repeated over its frames, and plain
// copies of f0 and volume (the three lengths are independent; the volume scale is
// not applied).
struct SfDecodeInputs {
  std::vector<std::int64_t> frame_phonemes;
  std::vector<float> f0;
  std::vector<float> volume;
};
SfDecodeInputs frame_audio_query_to_sf_decode_inputs(const FrameAudioQuery& query);

}  // namespace quorlith
