#pragma once

// A validated score as the singing models read it, and back into frame phonemes:
//
//   NoteFeatureArrays features = note_feature_arrays(score);
//   consonant lengths <- the consonant-length model (features)
//   lengths  = phoneme_lengths_from_notes(consonant_lengths, features.note_durations)
//   phonemes = join_frame_phonemes(lengths, phonemes_from_notes(score))
//   per (frame phoneme, note) pair: frame_phoneme_input -> pitch and volume models
//
// Lengths are frame counts; model-side integers are signed 64-bit.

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

}  // namespace quorlith
