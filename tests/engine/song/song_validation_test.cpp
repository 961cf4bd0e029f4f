/*
 * Checks the rules that a score must meet and how its notes are matched with the phonemes of a
 * query. Single notes are validated first, then the list as a whole, and a failure is compared as
 * a chain of messages from the outermost error to the reason. A validated score gives a sequence
 * of phoneme ids, and frame phonemes pair with it if their ids form the same sequence. The last
 * test runs both stages on an unvalidated score and a query, with score errors taking precedence
 * over a mismatch.
 */
#include "engine/song/song_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlith {
namespace {

// Lyric and key are set independently, so invalid combinations such as a mora without a key can be
// built. The lyric itself and the frame count must be valid, because their results are
// dereferenced unchecked.
Note note(const char* lyric, std::optional<std::int64_t> key, std::uint64_t frames = 10,
          std::optional<std::string> id = std::nullopt) {
  Note out;
  if (id) out.id = NoteId(*id);
  if (key) out.key = NoteKey::make(*key);
  out.lyric = *Lyric::parse(lyric);
  out.frame_length = *U53::make(frames);
  return out;
}
Note rest(std::uint64_t frames = 10) {
  return note("", std::nullopt, frames);
}

// The error's message followed by its causes' messages.
std::vector<std::string> chain(const Error& error) {
  // The error itself comes first because cause_messages lists just what lies beneath it.
  std::vector<std::string> out = {error.message()};
  for (std::string& m : cause_messages(error)) out.push_back(std::move(m));
  return out;
}

// The chain runs from the score through its notes field to the note and ends with the reason. It
// doesn't tell which note failed.
const std::vector<std::string> kUnnecessaryKey = {
    "不正な楽譜です", "`notes`が不正です", "不正なノートです",
    "lyricが空文字列の場合、keyはnullである必要があります。"};
const std::vector<std::string> kMissingKey = {
    "不正な楽譜です", "`notes`が不正です", "不正なノートです",
    "keyがnullの場合、lyricは空文字列である必要があります。"};
// The third link names the note list instead of a single note, because the rule concerns how the
// list starts.
const std::vector<std::string> kInitialNote = {"不正な楽譜です", "`notes`が不正です",
                                               "不正なノート列です",
                                               "notesはpau (lyric=\"\")から始まる必要があります"};

TEST(SongValidation, Scores) {
  const struct {
    const char* name;
    std::vector<Note> notes;
    // Holds the full expected chain, so a missing or extra link fails the test as surely as a
    // wrong message.
    std::vector<std::string> chain;  // empty: valid
  } cases[] = {
      {"rest only", {rest()}, {}},
      {"rest, カ, ア", {rest(), note("カ", 60), note("ア", 62)}, {}},
      {"hiragana lyric and extreme keys", {rest(), note("きゃ", 0), note("ん", 127)}, {}},
      {"no notes", {}, kInitialNote},
      {"first note sung", {note("カ", 60), rest()}, kInitialNote},
      {"rest with a key", {note("", 60)}, kUnnecessaryKey},
      {"mora without a key", {rest(), note("カ", std::nullopt)}, kMissingKey},
      // Note errors come before the list check.
      {"bad second note, first sung", {note("カ", 60), note("ア", std::nullopt)}, kMissingKey},
      // The lowest failing index wins.
      {"two bad notes", {rest(), note("ア", std::nullopt), note("", 3)}, kMissingKey},
  };
  for (const auto& c : cases) {
    const Result<ValidatedScore> checked = validate_score(Score{c.notes});
    // Valid rows end here, since the checks below read an error that a successful result doesn't
    // have.
    if (c.chain.empty()) {
      EXPECT_TRUE(checked) << c.name << ": " << checked.error().message();
      continue;
    }
    ASSERT_FALSE(checked) << c.name;
    EXPECT_EQ(checked.error().kind(), ErrorKind::InvalidQuery) << c.name;
    EXPECT_EQ(chain(checked.error()), c.chain) << c.name;
  }
}

TEST(SongValidation, ScoreErrorDebugText) {
  const Result<ValidatedScore> checked = validate_score(Score{});
  ASSERT_FALSE(checked);
  // An empty score fails the rule on the first note. The debug text nests each cause inside its
  // parent's source, so this one string fixes the depth, the order and the field names of the
  // whole chain.
  EXPECT_EQ(
      checked.error().debug(),
      R"(Error(InvalidQuery(InvalidQueryError { what: "楽譜", value: None, source: Some(InvalidFields { fields: "`notes`", source: InvalidQueryError { what: "ノート列", value: None, source: Some(InitialNoteMustBePau) } }) })))");
}

TEST(SongValidation, Notes) {
  // Hiragana か must resolve to the same consonant and vowel ids as カ, with key, id and length
  // carried over unchanged.
  const Result<ValidatedNote> ka = validate_note(note("か", 64, 40, "n1"));
  ASSERT_TRUE(ka);
  ASSERT_TRUE(ka->mora);
  EXPECT_EQ(ka->mora->consonant_id, 23);  // k
  EXPECT_EQ(ka->mora->vowel_id, 7);       // a
  EXPECT_EQ(ka->key, 64);
  EXPECT_EQ(ka->id, NoteId("n1"));
  EXPECT_EQ(ka->frame_length.get(), 40u);

  const Result<ValidatedNote> a = validate_note(note("ア", 1));
  ASSERT_TRUE(a);
  // -1 stands for the missing consonant; the mora itself is still present.
  EXPECT_EQ(a->mora->consonant_id, -1);

  const Result<ValidatedNote> r = validate_note(rest(5));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_rest());
  // A validated rest has key 0, which is also a legal key for a sung note. Code that needs to tell
  // rests apart must therefore use is_rest() and not the key.
  EXPECT_EQ(r->key, 0);

  const Result<ValidatedNote> keyed_rest = validate_note(note("", 60));
  ASSERT_FALSE(keyed_rest);
  // Validated on its own, a note gives just the last two links; validate_score adds the outer
  // ones.
  EXPECT_EQ(chain(keyed_rest.error()),
            (std::vector<std::string>{"不正なノートです",
                                      "lyricが空文字列の場合、keyはnullである必要があります。"}));
}

TEST(SongValidation, LyricsAndKeys) {
  // Parsing stores the katakana form, so text() need not return the input as it was written.
  EXPECT_EQ(Lyric::parse("きゃ")->text(), "キャ");
  EXPECT_TRUE(Lyric::parse("")->is_rest());
  EXPECT_FALSE(Lyric::parse("かっ"));  // two moras
  EXPECT_FALSE(Lyric::parse("ぢ"));    // not in the inventory
  EXPECT_FALSE(Lyric::parse("ka"));
  // Both ends of the range 0 to 127 are accepted, and the nearest values outside are refused.
  EXPECT_TRUE(NoteKey::make(0));
  EXPECT_TRUE(NoteKey::make(127));
  EXPECT_FALSE(NoteKey::make(128));
  EXPECT_FALSE(NoteKey::make(-1));
}

// The phoneme text must be one that parse_phoneme knows, since its result is dereferenced
// unchecked. Tests that don't care about lengths or note ids can leave them out.
FramePhoneme frame(const char* phoneme, std::uint64_t frames = 1,
                   std::optional<std::string> note_id = std::nullopt) {
  FramePhoneme out{*parse_phoneme(phoneme), *U53::make(frames), std::nullopt};
  if (note_id) out.note_id = NoteId(*note_id);
  return out;
}

TEST(SongValidation, Pairing) {
  const ValidatedScore score =
      *validate_score(Score{{rest(), note("カ", 60, 10, "ka"), note("ア", 62, 10, "a")}});
  // The rest gives 0, カ gives 23 and 7, and ア just 7, as it has no consonant.
  EXPECT_EQ(note_phoneme_ids(score), (std::vector<std::int64_t>{0, 23, 7, 7}));

  // Both sequences must have the same ids and end together. sil and silB count as pau, but the
  // devoiced A is not the same as a. Note ids and frame lengths play no part, so even wrong ids or
  // a zero length still pair.
  const struct {
    const char* name;
    std::vector<FramePhoneme> phonemes;
    bool compatible;
  } cases[] = {
      {"pau k a a", {frame("pau"), frame("k"), frame("a"), frame("a")}, true},
      {"sil k a a", {frame("sil"), frame("k"), frame("a"), frame("a")}, true},
      {"silB k a a", {frame("silB"), frame("k"), frame("a"), frame("a")}, true},
      {"other note ids and lengths",
       {frame("pau", 99, "x"), frame("k", 0, "y"), frame("a", 7), frame("a", 1, "ka")},
       true},
      {"sequence not exhausted", {frame("pau"), frame("k"), frame("a")}, false},
      {"one phoneme too many",
       {frame("pau"), frame("k"), frame("a"), frame("a"), frame("a")},
       false},
      {"devoiced vowel", {frame("pau"), frame("k"), frame("A"), frame("a")}, false},
      {"consonant left out", {frame("pau"), frame("a"), frame("a")}, false},
      {"no phonemes", {}, false},
  };
  for (const auto& c : cases) {
    const auto pairs = pair_frame_phonemes_with_score(c.phonemes, score);
    EXPECT_EQ(pairs.has_value(), c.compatible) << c.name;
  }

  // The vector is named because the pairs point to its elements, as checked below, so it must
  // outlive them.
  const std::vector<FramePhoneme> phonemes = {frame("pau"), frame("k"), frame("a"), frame("a")};
  const auto pairs = pair_frame_phonemes_with_score(phonemes, score);
  ASSERT_TRUE(pairs);
  ASSERT_EQ(pairs->size(), 4u);
  const auto notes = score.notes();
  // k and a both belong to カ, so the second note appears twice.
  const ValidatedNote* expected[] = {&notes[0], &notes[1], &notes[1], &notes[2]};
  for (std::size_t k = 0; k < 4; ++k) {
    // Compares addresses, not contents: a pair must refer to the caller's own phoneme, and equal
    // values alone would hide a copy.
    EXPECT_EQ((*pairs)[k].phoneme, &phonemes[k]);
    EXPECT_EQ((*pairs)[k].note, expected[k]) << k;
  }

  // This variant treats a mismatch as a broken precondition and throws, where
  // pair_frame_phonemes_with_score returns an empty result.
  EXPECT_THROW(pair_frame_phonemes_built_from_score(std::span(phonemes).first(3), score),
               InternalError);
}

TEST(SongValidation, EnsureCompatible) {
  const Score score{{rest(), note("カ", 60)}};
  FrameAudioQuery query;
  // Matches the ids 0, 23, 7 of the score above. The other query fields keep their defaults, as
  // the phonemes are enough for this check.
  query.phonemes = {frame("pau"), frame("k"), frame("a")};
  EXPECT_TRUE(ensure_compatible(score, query));

  // Dropping the final vowel leaves a query that ends before the score does.
  query.phonemes.pop_back();
  const Result<void> mismatch = ensure_compatible(score, query);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().kind(), ErrorKind::IncompatibleQueries);
  EXPECT_EQ(mismatch.error().message(),
            "不正な楽譜とFrameAudioQueryの組み合わせです。異なる音素ID列です");
  // A mismatch has no underlying cause, unlike an invalid score, whose error carries a chain.
  EXPECT_EQ(mismatch.error().source(), nullptr);

  // The score is checked first.
  const Result<void> invalid = ensure_compatible(Score{}, query);
  // The shortened query doesn't fit an empty score either, so the kind InvalidQuery shows which of
  // the two errors wins.
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().kind(), ErrorKind::InvalidQuery);
  EXPECT_EQ(chain(invalid.error()), kInitialNote);
}

}  // namespace
}  // namespace quorlith
