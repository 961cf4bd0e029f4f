/*
 * Checks how a validated score is turned into model inputs. Notes first become arrays of
 * durations, consonant ids and vowel ids; consonant lengths are then cut out of the preceding
 * notes to give one length per phoneme. Those lengths are joined with the phonemes listed from the
 * same notes, and the resulting frame phonemes are paired with the score again to give length,
 * phoneme id and key. Lengths and phonemes must agree in number and order for this to work, and
 * broken preconditions throw InternalError.
 */
#include "engine/song/song_interpretation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlith {
namespace {

using Ints = std::vector<std::int64_t>;

// Sets a key exactly when the lyric is not empty, which is what validation demands. The lyric and
// frame count must be valid, as the parsed results are dereferenced unchecked.
Note note(const char* lyric, std::uint64_t frames, const char* id) {
  Note out;
  out.id = NoteId(id);
  if (*lyric != '\0') out.key = NoteKey::make(60);
  out.lyric = *Lyric::parse(lyric);
  out.frame_length = *U53::make(frames);
  return out;
}

// Unwraps the lengths so that they can be compared with lists of plain integers.
std::vector<std::uint64_t> plain(const std::vector<U53>& lengths) {
  std::vector<std::uint64_t> out;
  for (U53 n : lengths) out.push_back(n.get());
  return out;
}

// rest (30 frames), カ (40), ア (20).
ValidatedScore example_score() {
  return *validate_score(Score{{note("", 30, "r"), note("カ", 40, "ka"), note("ア", 20, "a")}});
}

TEST(SongInterpretation, NoteFeatureArrays) {
  const NoteFeatureArrays arrays = note_feature_arrays(example_score());
  EXPECT_EQ(arrays.note_durations, (Ints{30, 40, 20}));
  // -1 marks a note without a consonant, here the rest and ア. The rest still has a vowel entry, 0,
  // the id of pau.
  EXPECT_EQ(arrays.consonants, (Ints{-1, 23, -1}));
  EXPECT_EQ(arrays.vowels, (Ints{0, 7, 7}));
}

TEST(SongInterpretation, PhonemeLengths) {
  // Each consonant takes its frames from the end of the note before: 6 from a rest of 30 leaves
  // 24. If it is negative or longer than that note, it gets half, rounded down, so 7 splits into 4
  // and 3. An input of 0 adds no entry, but a consonant halved to 0 frames keeps its place.
  const struct {
    const char* name;
    Ints consonants;
    Ints notes;
    std::vector<std::uint64_t> lengths;
  } cases[] = {
      {"consonant cut from the rest", {0, 6, 0}, {30, 40, 20}, {24, 6, 40, 20}},
      {"longer than the note becomes half", {0, 50, 0}, {30, 40, 20}, {15, 15, 40, 20}},
      {"negative becomes half", {0, -3, 0}, {30, 40, 20}, {15, 15, 40, 20}},
      {"as long as the note", {0, 30, 0}, {30, 40, 20}, {0, 30, 40, 20}},
      {"a zero-frame consonant is still listed", {0, 2}, {1, 5}, {1, 0, 5}},
      {"odd note halved", {0, -1}, {7, 5}, {4, 3, 5}},
      {"single rest", {0}, {12}, {12}},
      {"two consonants in a row", {0, 4, 3}, {10, 10, 10}, {6, 4, 7, 3, 10}},
  };
  for (const auto& c : cases) {
    const std::vector<U53> lengths = phoneme_lengths_from_notes(c.consonants, c.notes);
    EXPECT_EQ(plain(lengths), c.lengths) << c.name;
    // Cutting moves frames between phonemes without adding or losing any: 24 + 6 + 40 + 20 equals
    // 30 + 40 + 20.
    std::uint64_t sum = 0, total = 0;
    for (U53 n : lengths) sum += n.get();
    for (std::int64_t n : c.notes) total += static_cast<std::uint64_t>(n);
    EXPECT_EQ(sum, total) << c.name;
  }
}

TEST(SongInterpretation, PhonemeLengthPreconditions) {
  // The two lists must be equally long and not empty, and the first consonant length must be 0,
  // since no earlier note could give up frames for it.
  EXPECT_THROW(phoneme_lengths_from_notes(Ints{0, 1}, Ints{5}), InternalError);
  EXPECT_THROW(phoneme_lengths_from_notes(Ints{}, Ints{}), InternalError);
  EXPECT_THROW(phoneme_lengths_from_notes(Ints{1, 0}, Ints{5, 5}), InternalError);
}

TEST(SongInterpretation, PhonemesAndFramePhonemes) {
  const ValidatedScore score = example_score();
  const std::vector<NotePhoneme> phonemes = phonemes_from_notes(score);
  // カ yields two phonemes, k and a, that carry the same note id, so three notes become four
  // phonemes.
  EXPECT_EQ(phonemes,
            (std::vector<NotePhoneme>{
                {0, NoteId("r")}, {23, NoteId("ka")}, {7, NoteId("ka")}, {7, NoteId("a")}}));
  // Note ids are shared with the score, not copied.
  EXPECT_EQ(&phonemes[1].note_id->text(), &score.notes()[1].id->text());

  // The nonzero length stands at カ, the one note with a consonant, so the four lengths line up
  // with the four phonemes.
  const std::vector<U53> lengths = phoneme_lengths_from_notes(Ints{0, 6, 0}, Ints{30, 40, 20});
  const std::vector<FramePhoneme> frames = join_frame_phonemes(lengths, phonemes);
  ASSERT_EQ(frames.size(), 4u);
  const char* texts[] = {"pau", "k", "a", "a"};
  const std::uint64_t frame_lengths[] = {24, 6, 40, 20};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(frames[k].phoneme.text(), texts[k]);
    EXPECT_EQ(frames[k].frame_length.get(), frame_lengths[k]);
    EXPECT_EQ(frames[k].note_id, phonemes[k].note_id);
  }
  EXPECT_THROW(join_frame_phonemes(std::span(lengths).first(3), phonemes), InternalError);

  // The frames pair with the score they came from; each pair gives the model inputs.
  const auto pairs = pair_frame_phonemes_built_from_score(frames, score);
  std::vector<FramePhonemeInput> inputs;
  for (const auto& pair : pairs) inputs.push_back(frame_phoneme_input(*pair.phoneme, *pair.note));
  // Each input holds frame length, phoneme id and key. The rest gets key -1, and both phonemes of
  // カ get its key 60.
  EXPECT_EQ(inputs,
            (std::vector<FramePhonemeInput>{{24, 0, -1}, {6, 23, 60}, {40, 7, 60}, {20, 7, 60}}));
}

TEST(SongInterpretation, SingleRest) {
  const ValidatedScore score = *validate_score(Score{{note("", 9, "only")}});
  EXPECT_EQ(phonemes_from_notes(score), (std::vector<NotePhoneme>{{0, NoteId("only")}}));
  // With no following note to take frames from it, the rest keeps all 9.
  EXPECT_EQ(plain(phoneme_lengths_from_notes(Ints{0}, note_feature_arrays(score).note_durations)),
            (std::vector<std::uint64_t>{9}));
}

TEST(SongInterpretation, SilenceFramePhonemeCountsAsPau) {
  const ValidatedScore score = *validate_score(Score{{note("", 9, "r"), note("ン", 3, "n")}});
  // The frame phonemes have no note ids and still pair with the score, because the phoneme ids
  // decide the match.
  const std::vector<FramePhoneme> frames = {{*parse_phoneme("silB"), *U53::make(9), std::nullopt},
                                            {*parse_phoneme("N"), *U53::make(3), std::nullopt}};
  const auto pairs = pair_frame_phonemes_with_score(frames, score);
  ASSERT_TRUE(pairs);
  // silB reaches the model as id 0, the same as pau.
  EXPECT_EQ(frame_phoneme_input(*(*pairs)[0].phoneme, *(*pairs)[0].note),
            (FramePhonemeInput{9, 0, -1}));
  EXPECT_EQ(frame_phoneme_input(*(*pairs)[1].phoneme, *(*pairs)[1].note),
            (FramePhonemeInput{3, 4, 60}));
}

}  // namespace
}  // namespace quorlith
