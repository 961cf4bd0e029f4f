/*
 * Turns a raw score into a checked one and matches a frame query's phonemes against it. Notes are
 * checked one by one, then the list as a whole, and a failure at either level comes back wrapped
 * in a score error. A single walk over the checked notes fixes the order of phoneme ids; the id
 * list and the pairing both run on it, so they agree on what a score stands for.
 */
#include "engine/song/song_validation.h"

#include <memory>

namespace quorlith {
namespace {

constexpr const char* kNote = "ノート";
constexpr const char* kNotes = "ノート列";
constexpr const char* kScore = "楽譜";

Error note_error(InvalidQueryErrorSource::Repr source) {
  return invalid_query_error(InvalidQueryError(kNote, std::nullopt, std::move(source)));
}

Error score_error(const InvalidQueryError& inner) {
  return invalid_query_error(InvalidQueryError(
      kScore, std::nullopt,
      invalid_query::InvalidFields{"`notes`", std::make_shared<const InvalidQueryError>(inner)}));
}

// The returned reference points into `error`, which must outlive its use.
const InvalidQueryError& invalid_query_of(const Error& error) {
  const auto* query = error.as<errors::InvalidQuery>();
  if (query == nullptr) internal_error("a note check fails with an InvalidQuery error");
  return query->error;
}

// Calls `visit(id, note)` for each id of the note phoneme id sequence, in order.
template <class Visit>
void for_each_note_phoneme(const ValidatedScore& score, Visit&& visit) {
  for (const ValidatedNote& note : score.notes()) {
    if (!note.mora) {
      visit(std::int64_t{0}, note);
      continue;
    }
    // Only a negative id means no consonant, so the -1 marker never reaches the visitor.
    if (note.mora->consonant_id >= 0) visit(note.mora->consonant_id, note);
    visit(note.mora->vowel_id, note);
  }
}

}  // namespace

Result<ValidatedNote> validate_note(const Note& note) {
  if (note.key && note.lyric.is_rest()) return note_error(invalid_query::UnnecessaryKeyForPau{});
  if (!note.key && !note.lyric.is_rest()) return note_error(invalid_query::MissingKeyForNonPau{});

  ValidatedNote out;
  if (const auto& mora = note.lyric.mora()) {
    const auto [consonant, vowel] = mora_kana_phoneme_ids(*mora);
    out.mora = ValidatedNote::Mora{consonant, vowel};
    // Relies on the checks above, which have already refused a sung lyric without a key.
    out.key = note.key->get();
  }
  out.id = note.id;
  out.frame_length = note.frame_length;
  return out;
}

Result<ValidatedScore> validate_score(const Score& score) {
  std::vector<ValidatedNote> notes;
  notes.reserve(score.notes.size());
  for (const Note& note : score.notes) {
    Result<ValidatedNote> checked = validate_note(note);
    if (!checked) return score_error(invalid_query_of(checked.error()));
    notes.push_back(std::move(checked).value());
  }
  // The empty test comes first because front() on an empty vector is undefined.
  if (notes.empty() || !notes.front().is_rest()) {
    return score_error(
        InvalidQueryError(kNotes, std::nullopt,
                          InvalidQueryErrorSource::Repr(invalid_query::InitialNoteMustBePau{})));
  }
  return ValidatedScore(std::move(notes));
}

std::vector<std::int64_t> note_phoneme_ids(const ValidatedScore& score) {
  std::vector<std::int64_t> ids;
  for_each_note_phoneme(score, [&](std::int64_t id, const ValidatedNote&) { ids.push_back(id); });
  return ids;
}

std::optional<std::vector<FramePhonemeWithNote>> pair_frame_phonemes_with_score(
    std::span<const FramePhoneme> phonemes, const ValidatedScore& score) {
  std::vector<FramePhonemeWithNote> pairs;
  pairs.reserve(phonemes.size());
  std::size_t next = 0;
  bool matches = true;
  for_each_note_phoneme(score, [&](std::int64_t id, const ValidatedNote& note) {
    // The walk has no early exit, so after a mismatch the remaining visits do nothing.
    if (!matches) return;
    // The end test guards the index. If the notes give ids 0, 5, 7 and the phonemes only 0, 5, the
    // third visit finds `next` at 2, the size, and fails.
    if (next == phonemes.size() || phoneme_to_id(phonemes[next].phoneme) != id) {
      matches = false;
      return;
    }
    pairs.push_back({&phonemes[next], &note});
    ++next;
  });
  // Catches surplus phonemes: ids 0, 5 against three phonemes end the walk with `next` at 2.
  if (!matches || next != phonemes.size()) return std::nullopt;
  return pairs;
}

std::vector<FramePhonemeWithNote> pair_frame_phonemes_built_from_score(
    std::span<const FramePhoneme> phonemes, const ValidatedScore& score) {
  auto pairs = pair_frame_phonemes_with_score(phonemes, score);
  if (!pairs) internal_error("`frame_phonemes`' phonemes should come from `notes`");
  return std::move(*pairs);
}

Result<void> ensure_compatible(const Score& score, const FrameAudioQuery& query) {
  // An invalid score returns its own error here, before the phonemes are compared.
  QL_TRY_ASSIGN(const ValidatedScore checked, validate_score(score));
  if (!pair_frame_phonemes_with_score(query.phonemes, checked)) {
    return Error(errors::IncompatibleQueries{});
  }
  return ok();
}

}  // namespace quorlith
