#pragma once

// The checks of notes and scores, and the pairing of a frame query's phonemes with the
// notes of the score it should come from.
//
//   QL_TRY_ASSIGN(ValidatedScore score, validate_score(input));
//   auto pairs = pair_frame_phonemes_with_score(query.phonemes, score);
//   if (!pairs) return Error(errors::IncompatibleQueries{});
//
// Failures are InvalidQuery errors whose InvalidQueryErrors name the cause:
// "不正な楽譜です", "`notes`が不正です", "不正なノートです",
// "lyricが空文字列の場合、keyはnullである必要があります。".

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/invalid_query.h"
#include "base/result.h"
#include "engine/song/score.h"
#include "engine/song/song_error.h"

namespace quorlith {

// A note as the singing models see it.
struct ValidatedNote {
  struct Mora {
    std::int64_t consonant_id = -1;  // -1 when the mora has no consonant
    std::int64_t vowel_id = 0;
  };
  std::optional<Mora> mora;  // nothing for a rest
  std::uint8_t key = 0;      // 0 for a rest
  std::optional<NoteId> id;  // shares the note's text
  U53 frame_length;

  bool is_rest() const { return !mora.has_value(); }
};

// A non-empty list of validated notes whose first note is a rest.
class ValidatedScore {
 public:
  std::span<const ValidatedNote> notes() const { return notes_; }

 private:
  friend Result<ValidatedScore> validate_score(const Score& score);
  explicit ValidatedScore(std::vector<ValidatedNote> notes) : notes_(std::move(notes)) {}
  std::vector<ValidatedNote> notes_;
};

// A key exactly when the lyric is not empty:
// InvalidQueryError { "ノート", UnnecessaryKeyForPau or MissingKeyForNonPau }.
Result<ValidatedNote> validate_note(const Note& note);

// The notes in order (the first failing note's error), then the list: non-empty and
// beginning with a rest ({ "ノート列", InitialNoteMustBePau }). Either failure is
// wrapped as { "楽譜", InvalidFields { "`notes`", ... } }.
Result<ValidatedScore> validate_score(const Score& score);

// The phoneme ids the notes stand for: 0 (pau) for a rest, else the consonant id (when
// the mora has one) followed by the vowel id.
std::vector<std::int64_t> note_phoneme_ids(const ValidatedScore& score);

struct FramePhonemeWithNote {
  const FramePhoneme* phoneme;
  const ValidatedNote* note;
};

// Each frame phoneme with the note whose phoneme id it matches, or nothing when the id
// sequences differ (every silence counts as pau; both sequences must end together).
// Only ids are compared: lengths and note ids play no part. The result points into the
// arguments.
std::optional<std::vector<FramePhonemeWithNote>> pair_frame_phonemes_with_score(
    std::span<const FramePhoneme> phonemes, const ValidatedScore& score);

// The same for frame phonemes built from this very score, where a mismatch is an
// internal fault.
std::vector<FramePhonemeWithNote> pair_frame_phonemes_built_from_score(
    std::span<const FramePhoneme> phonemes, const ValidatedScore& score);

// The score's check, then the pairing; a mismatch is the IncompatibleQueries error.
Result<void> ensure_compatible(const Score& score, const FrameAudioQuery& query);

}  // namespace quorlith
