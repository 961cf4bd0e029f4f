// Singing queries from a score on the arithmetic fixture models: consonant placement,
// the per-frame arrays the models receive, the checks of every model output, the order
// of the checks, the warnings and the sizing of per-frame arrays.

#include "synthesizer/song/singing_queries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "synthesizer/sing_fixture.h"

namespace quorlith {
namespace {

using namespace sing_testing;
using Floats = std::vector<float>;

// Runs the singing query functions on fixture models whose output is plain arithmetic, so each
// expected number can be worked out from the score. A score and a style id go in; the style id
// selects how the models behave, from a fixed consonant length to a failing run. The first tests
// build whole queries, the next feed hand-made queries to the separate f0 and volume predictions,
// and the last ones compare the blocking and asynchronous forms. Phoneme lists are compared as
// text and per-frame arrays as runs of equal values. The tests share one synthesizer, so a test
// must not leave a session unusable for the next.
struct Expected {
  const char* phoneme;
  std::uint64_t frames;
  const char* note_id;
};

// Gives one line such as "pau 5 n1; k 5 n2; ", so that a mismatch prints the whole sequence at
// once. A phoneme without a note id shows "-", which is what the tables write for it.
std::string text_of(const std::vector<FramePhoneme>& phonemes) {
  std::string out;
  for (const FramePhoneme& p : phonemes) {
    out += std::string(p.phoneme.text()) + " " + std::to_string(p.frame_length.get()) + " " +
           (p.note_id ? p.note_id->text() : "-") + "; ";
  }
  return out;
}

// Must build exactly the same format as the overload above, separators included, because the two
// results are compared as strings.
std::string text_of(const std::vector<Expected>& phonemes) {
  std::string out;
  for (const Expected& p : phonemes) {
    out += std::string(p.phoneme) + " " + std::to_string(p.frames) + " " + p.note_id + "; ";
  }
  return out;
}

// Repeats: {{value, count}, ...}.
Floats runs(std::initializer_list<std::pair<float, int>> parts) {
  Floats out;
  // The count is an int and the value a float, so this resolves to the insert that repeats a
  // value, not the one that takes an iterator range. {{0, 5}, {61, 25}} gives 30 floats.
  for (const auto& [value, count] : parts) out.insert(out.end(), count, value);
  return out;
}

// Unwraps the checked values so that a query's f0 can be compared with a list of floats.
Floats plain(const std::vector<PositiveFinite>& values) {
  return Floats(values.begin(), values.end());
}

// rest 10, カ (60) 20, ア (62) 15.
Score ka_a_score(std::uint64_t rest_frames = 10, std::uint64_t ka = 20, std::uint64_t a = 15) {
  // By default 45 frames in all. カ is the one note with a consonant, so the rest before it is the
  // one note that gives frames away.
  return Score{{rest(rest_frames, "n1"), sung("カ", 60, ka, "n2"), sung("ア", 62, a, "n3")}};
}

// A consonant is sung before its note's onset, so its frames come out of the note before and the
// total stays the same. A prediction of 5 leaves 10 - 5 = 5 frames of the rest, and the vowel
// keeps its full 20. A prediction that is negative or longer than the preceding note is replaced
// by half that note, rounded down: 10 / 2 = 5, 4 / 2 = 2 and 1 / 2 = 0. A prediction equal to the
// note is accepted, which leaves the rest with 0 frames.
TEST(SingFrameAudioQuery, ConsonantsTakeTheEndOfThePrecedingNote) {
  const struct {
    const char* name;
    std::uint32_t style;
    Score score;
    std::vector<Expected> phonemes;
  } cases[] = {
      {"predicted 5",
       styles::kConsonant5,
       ka_a_score(),
       {{"pau", 5, "n1"}, {"k", 5, "n2"}, {"a", 20, "n2"}, {"a", 15, "n3"}}},
      {"12 is longer than the rest: half of it",
       styles::kConsonant12,
       ka_a_score(),
       {{"pau", 5, "n1"}, {"k", 5, "n2"}, {"a", 20, "n2"}, {"a", 15, "n3"}}},
      {"-3: half of the rest",
       styles::kConsonantMinus3,
       ka_a_score(),
       {{"pau", 5, "n1"}, {"k", 5, "n2"}, {"a", 20, "n2"}, {"a", 15, "n3"}}},
      {"3 after a one-frame rest: 0 frames, still listed",
       styles::kConsonant3,
       ka_a_score(1, 4, 2),
       {{"pau", 1, "n1"}, {"k", 0, "n2"}, {"a", 4, "n2"}, {"a", 2, "n3"}}},
      {"-3 after a one-frame rest",
       styles::kConsonantMinus3,
       ka_a_score(1, 4, 2),
       {{"pau", 1, "n1"}, {"k", 0, "n2"}, {"a", 4, "n2"}, {"a", 2, "n3"}}},
      {"1 after a one-frame rest takes all of it",
       styles::kConsonant1,
       ka_a_score(1, 4, 2),
       {{"pau", 0, "n1"}, {"k", 1, "n2"}, {"a", 4, "n2"}, {"a", 2, "n3"}}},
      {"a lone rest", styles::kConsonant5, Score{{rest(8, "r")}}, {{"pau", 8, "r"}}},
      {"notes without ids",
       styles::kConsonant5,
       Score{{rest(4), sung("サ", 64, 6), sung("ン", 65, 3)}},
       {{"pau", 2, "-"}, {"s", 2, "-"}, {"a", 6, "-"}, {"N", 3, "-"}}},
  };
  for (const auto& c : cases) {
    auto query = create_sing_frame_audio_query(shared(), c.score, StyleId{c.style});
    ASSERT_TRUE(query) << c.name << ": " << query.error().message();
    // Ids are part of the comparison: a consonant carries the id of the note it belongs to, not of
    // the one whose frames it took.
    EXPECT_EQ(text_of(query->phonemes), text_of(c.phonemes)) << c.name;
    // The output settings of a new query are the same for every case, whatever the score and
    // style.
    EXPECT_EQ(query->volume_scale.get(), 1.0f) << c.name;
    EXPECT_EQ(query->output_sampling_rate.get(), 24000u) << c.name;
    EXPECT_FALSE(query->output_stereo) << c.name;
  }
}

// The consonant's 5 frames lie in the time of the rest but have key 60, hence 5 + 20 = 25 frames
// of f0 61 after only 5 zeros.
TEST(SingFrameAudioQuery, FramesCarryTheirOwnNotesKey) {
  // f0 = key + 1 (0 for a rest); volume = phoneme id × 1000 + key + sum(f0).
  auto query = create_sing_frame_audio_query(shared(), ka_a_score(), StyleId{styles::kConsonant5});
  ASSERT_TRUE(query) << query.error().message();
  EXPECT_EQ(plain(query->f0), runs({{0, 5}, {61, 25}, {63, 15}}));
  // 1525 + 945 = 2470. The volume model adds this sum to every frame, so a correct volume also
  // shows that it received the whole predicted f0.
  const float sum = 25 * 61 + 15 * 63;
  // A rest has key -1 and pau has id 0, which gives 2469. The consonant frames give 23060 + 2470 =
  // 25530, so phoneme and key must line up frame by frame.
  EXPECT_EQ(query->volume, runs({{-1 + sum, 5},
                                 {23 * 1000 + 60 + sum, 5},
                                 {7 * 1000 + 60 + sum, 20},
                                 {7 * 1000 + 62 + sum, 15}}));
}

TEST(SingFrameAudioQuery, NoFramesSkipThePitchAndVolumeModels) {
  // The failing f0 and volume models would refuse 0 frames; the consonant model runs.
  auto query =
      create_sing_frame_audio_query(shared(), ka_a_score(0, 0, 0), StyleId{styles::kFailing});
  ASSERT_TRUE(query) << query.error().message();
  // Phonemes of 0 frames stay in the list, so the sequence still matches the score when the query
  // is used later.
  EXPECT_EQ(text_of(query->phonemes),
            text_of({{"pau", 0, "n1"}, {"k", 0, "n2"}, {"a", 0, "n2"}, {"a", 0, "n3"}}));
  EXPECT_TRUE(query->f0.empty());
  EXPECT_TRUE(query->volume.empty());

  // With frames, the same models run and fail.
  auto failed = create_sing_frame_audio_query(shared(), ka_a_score(), StyleId{styles::kFailing});
  // The failure shows that the success above came from skipping the models and not from models
  // that happen to accept the input.
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), ErrorKind::RunModel);
}

// The consonant model must give a non-zero length for a mora with a consonant and 0 for one
// without, and one value for each note. The f0 and volume models must not give NaN or infinities,
// and f0 must not be negative either, where -0.0 counts as negative.
TEST(SingFrameAudioQuery, ModelOutputFailures) {
  // There is no consonant here, and the three cases that use this score fail later, in the f0 or
  // volume output.
  const Score no_consonant{{rest(2, "r"), sung("ア", 62, 3, "a")}};
  const struct {
    const char* name;
    std::uint32_t style;
    Score score;
    const char* cause;
  } cases[] = {
      {"0 for カ", styles::kConsonant0, ka_a_score(), "inferred `0` for mora with a consonant"},
      {"non-zero for the rest", styles::kEveryNote5, ka_a_score(),
       "inferred non-zero for mora without a consonant"},
      {"two values for three notes", styles::kDropLast5, ka_a_score(), "wrong length"},
      {"no values", styles::kDropLast5, Score{{rest(4)}}, "output is an empty array"},
      {"f0 -0.0", styles::kValuesRow0, no_consonant,
       "`predict_sing_f0` returned an array that contains: negative (≦ -0.0) values"},
      {"f0 +inf and NaN", styles::kValuesRow1, no_consonant,
       "`predict_sing_f0` returned an array that contains: NaN, +inf"},
      {"volume -inf, NaN and +inf", styles::kValuesRow3, no_consonant,
       "`predict_sing_volume` returned an array that contains: NaN, +inf, -inf"},
  };
  for (const auto& c : cases) {
    auto query = create_sing_frame_audio_query(shared(), c.score, StyleId{c.style});
    ASSERT_FALSE(query) << c.name;
    EXPECT_EQ(query.error().kind(), ErrorKind::RunModel) << c.name;
    // The outer message is the same for every cause; the second entry is what tells the checks
    // apart. When several kinds of bad value occur they are named in the order NaN, +inf, -inf.
    EXPECT_EQ(messages(query.error()),
              (std::vector<std::string>{"正常に推論することができませんでした", c.cause}))
        << c.name;
  }

  // Negative volumes pass; the lengths are the models' own.
  auto query = create_sing_frame_audio_query(shared(), no_consonant, StyleId{styles::kValuesRow2});
  ASSERT_TRUE(query) << query.error().message();
  // The score has 2 + 3 = 5 frames, yet 2 f0 values and 3 volumes are accepted: output lengths are
  // not compared with the frame total.
  EXPECT_EQ(plain(query->f0), (Floats{2, 3}));
  EXPECT_EQ(query->volume, (Floats{-0.5f, 1, 0}));
}

// Each bad score is combined with an unknown style. InvalidQuery instead of StyleNotFound shows
// which check runs first, in all three functions.
TEST(SingFrameAudioQuery, ScoreIsCheckedBeforeTheStyle) {
  const Score starts_sung{{sung("ア", 60, 5), rest(5)}};
  const Score rest_with_key{{rest(5), Note{std::nullopt, NoteKey::make(60), Lyric(), U53()}}};
  FrameAudioQuery query;
  // These phonemes fit the first score but not the empty one, which still reports InvalidQuery:
  // the score is checked before it is paired with the query.
  query.phonemes = {frame_phoneme("a", 5), frame_phoneme("pau", 5)};
  const Score empty;
  for (const Score* score : {&starts_sung, &rest_with_key, &empty}) {
    const StyleId unknown{styles::kUnknown};
    auto made = create_sing_frame_audio_query(shared(), *score, unknown);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind(), ErrorKind::InvalidQuery);
    EXPECT_EQ(made.error().message(), "不正な楽譜です");
    auto f0 = create_sing_frame_f0(shared(), *score, query, unknown);
    ASSERT_FALSE(f0);
    EXPECT_EQ(f0.error().kind(), ErrorKind::InvalidQuery);
    auto volume = create_sing_frame_volume(shared(), *score, query, unknown);
    ASSERT_FALSE(volume);
    EXPECT_EQ(volume.error().kind(), ErrorKind::InvalidQuery);
  }

  // With a valid score the same style id is now reached and reported.
  auto unknown = create_sing_frame_audio_query(shared(), ka_a_score(), StyleId{styles::kUnknown});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), ErrorKind::StyleNotFound);
  // A frame-decode style is not a teacher style.
  auto decoder =
      create_sing_frame_audio_query(shared(), ka_a_score(), StyleId{styles::kArithDecode});
  ASSERT_FALSE(decoder);
  EXPECT_EQ(decoder.error().kind(), ErrorKind::StyleNotFound);
  // The text gives the requested id, 20, and the two style types that were searched.
  EXPECT_EQ(decoder.error().message(),
            "`20` ([singing_teacher, sing])に対するスタイルが見つかりませんでした。"
            "音声モデルが読み込まれていないか、読み込みが解除されています");
}

// Fits the default ka_a_score() with a consonant of 5: 5 + 5 + 20 + 15 = 45 frames, and as many f0
// and volume values. The id "x" differs from the score's "n1" on purpose for the tests below,
// where the prediction succeeds all the same: note ids take no part in the pairing.
FrameAudioQuery ka_a_query() {
  FrameAudioQuery query;
  query.phonemes = {frame_phoneme("pau", 5, "x"), frame_phoneme("k", 5), frame_phoneme("a", 20),
                    frame_phoneme("a", 15)};
  query.f0 = positive(runs({{0, 5}, {61, 25}, {63, 15}}));
  query.volume = Floats(45, 0.5f);
  return query;
}

// Keys come from the score but lengths come from the query. With 3, 7, 20 and 15 frames the f0 has
// 3 zeros, then 7 + 20 = 27 frames of 61, although the rest of the score is 10 frames long.
TEST(SingFrameF0AndVolume, PredictForTheQuerysPhonemes) {
  FrameAudioQuery query = ka_a_query();
  query.phonemes[0] = frame_phoneme("silB", 3);  // a silence stands for the rest
  // 3 + 7 equals the former 5 + 5, so the total stays 45 and the f0 still has the right length at
  // this point.
  query.phonemes[1] = frame_phoneme("k", 7);
  query.volume = {1, 2};  // not read
  WarningCapture warnings;
  auto f0 = create_sing_frame_f0(shared(), ka_a_score(), query, StyleId{styles::kConsonant5});
  ASSERT_TRUE(f0) << f0.error().message();
  EXPECT_EQ(*f0, runs({{0, 3}, {61, 27}, {63, 15}}));

  // The f0 given is fed as it is.
  query.f0 = positive({1, 2, 3});
  auto volume =
      create_sing_frame_volume(shared(), ka_a_score(), query, StyleId{styles::kConsonant5});
  ASSERT_TRUE(volume) << volume.error().message();
  // The sum is now 1 + 2 + 3 = 6, taken from the caller's f0 and not from a new prediction. The
  // rest gives -1 + 6 = 5.
  EXPECT_EQ(*volume, runs({{-1 + 6, 3}, {23060 + 6, 7}, {7060 + 6, 20}, {7062 + 6, 15}}));
  // The single warning comes from the volume call. The volume of 2 values causes none, in either
  // call.
  EXPECT_EQ(warnings.messages(),
            (std::vector<std::string>{"length of `f0` should equal the total frame length: "
                                      "expected 45, got 3. the inference will fail"}));
}

TEST(SingFrameF0AndVolume, WarningsInOrderNeverFail) {
  FrameAudioQuery query = ka_a_query();
  query.output_sampling_rate = *SamplingRate::make(48000);
  // Stereo output is set as well but adds no warning to those expected below.
  query.output_stereo = true;
  const StyleId style{styles::kConsonant5};
  {
    WarningCapture warnings;
    EXPECT_TRUE(create_sing_frame_f0(shared(), ka_a_score(), query, style));
    EXPECT_EQ(
        warnings.messages(),
        (std::vector<std::string>{"`output_sampling_rate` should be `DEFAULT_SAMPLING_RATE`"}));
  }
  query.f0.pop_back();
  {
    // Each capture has its own scope, so the lists do not run into each other.
    WarningCapture warnings;
    EXPECT_TRUE(create_sing_frame_f0(shared(), ka_a_score(), query, style));
    EXPECT_TRUE(create_sing_frame_volume(shared(), ka_a_score(), query, style));
    // The first entry belongs to the f0 call and the other two to the volume call: only the volume
    // prediction looks at the length of f0.
    EXPECT_EQ(warnings.messages(),
              (std::vector<std::string>{
                  "`output_sampling_rate` should be `DEFAULT_SAMPLING_RATE`",
                  "`output_sampling_rate` should be `DEFAULT_SAMPLING_RATE`",
                  "length of `f0` should equal the total frame length: expected 45, got 44. "
                  "the inference will fail"}));
  }
  // Warnings come before the pairing and the style lookup.
  query.phonemes.pop_back();
  {
    WarningCapture warnings;
    // Two errors are possible here, a missing phoneme and an unknown style, and the pairing is
    // reported. Without the last phoneme the total is 30 frames against 44 f0 values, so both
    // warnings are still given.
    auto refused = create_sing_frame_volume(shared(), ka_a_score(), query, StyleId{99});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::IncompatibleQueries);
    EXPECT_EQ(warnings.messages().size(), 2u);
  }
}

// The sequence of phonemes decides, not the frame total: "one fewer" and "another consonant" both
// keep 45 frames and are still refused.
TEST(SingFrameF0AndVolume, PhonemesMustComeFromTheScore) {
  const struct {
    const char* name;
    std::vector<FramePhoneme> phonemes;
  } cases[] = {
      {"one more",
       {frame_phoneme("pau", 5), frame_phoneme("k", 5), frame_phoneme("a", 20),
        frame_phoneme("a", 15), frame_phoneme("a", 1)}},
      {"one fewer", {frame_phoneme("pau", 5), frame_phoneme("k", 5), frame_phoneme("a", 35)}},
      {"another consonant",
       {frame_phoneme("pau", 5), frame_phoneme("g", 5), frame_phoneme("a", 20),
        frame_phoneme("a", 15)}},
      {"none", {}},
  };
  for (const auto& c : cases) {
    FrameAudioQuery query = ka_a_query();
    query.phonemes = c.phonemes;
    // Before the style is looked up.
    for (std::uint32_t style : {styles::kConsonant5, styles::kUnknown}) {
      // Both styles must give the same error; with the unknown one, StyleNotFound would mean that
      // the lookup had moved before the pairing.
      auto f0 = create_sing_frame_f0(shared(), ka_a_score(), query, StyleId{style});
      ASSERT_FALSE(f0) << c.name;
      EXPECT_EQ(f0.error().kind(), ErrorKind::IncompatibleQueries) << c.name;
      EXPECT_EQ(f0.error().message(),
                "不正な楽譜とFrameAudioQueryの組み合わせです。異なる音素ID列です")
          << c.name;
      auto volume = create_sing_frame_volume(shared(), ka_a_score(), query, StyleId{style});
      ASSERT_FALSE(volume) << c.name;
      EXPECT_EQ(volume.error().kind(), ErrorKind::IncompatibleQueries) << c.name;
    }
  }
}

TEST(SingFrameF0AndVolume, NoFramesResolveTheStyleOnly) {
  FrameAudioQuery query = ka_a_query();
  // Only the lengths are cleared. The four phonemes must remain, or the pairing with the score
  // would fail first.
  for (FramePhoneme& p : query.phonemes) p.frame_length = U53();
  query.f0.clear();
  const Score score = ka_a_score(0, 0, 0);
  auto f0 = create_sing_frame_f0(shared(), score, query, StyleId{styles::kFailing});
  // The style exists but its models fail on frames, so an empty success means that no model ran.
  ASSERT_TRUE(f0) << f0.error().message();
  EXPECT_TRUE(f0->empty());
  auto volume = create_sing_frame_volume(shared(), score, query, StyleId{styles::kFailing});
  ASSERT_TRUE(volume) << volume.error().message();
  EXPECT_TRUE(volume->empty());
  // Having nothing to predict does not excuse an unknown style.
  for (auto result :
       {create_sing_frame_f0(shared(), score, query, StyleId{styles::kUnknown}),
        create_sing_frame_volume(shared(), score, query, StyleId{styles::kUnknown})}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::StyleNotFound);
  }
  // f0 values without frames still reach the volume model.
  query.f0 = positive({1});
  // For the volume the shortcut needs both no frames and an empty f0; one value is enough to run
  // the model, which then fails.
  auto fed = create_sing_frame_volume(shared(), score, query, StyleId{styles::kFailing});
  ASSERT_FALSE(fed);
  EXPECT_EQ(fed.error().kind(), ErrorKind::RunModel);
}

// Only the volume prediction reads the query's f0: its failure names an f0 that does
// not fit the frames, and no other failure does.
TEST(SingFrameF0AndVolume, AFailedVolumeRunNamesAnF0OfAnotherLength) {
  // Hides the helper function of the same name for the rest of this test.
  const std::string plain = "正常に推論することができませんでした";
  const std::string noted =
      plain + "。NOTE: おそらく`f0`の長さが、`frame_length`の合計値と異なるためです";
  // Generic because the calls return different value types. A call that succeeds by mistake yields
  // "ok", which matches no expected text.
  const auto message = [](const auto& result) {
    return result ? std::string("ok") : result.error().message();
  };
  FrameAudioQuery short_f0 = ka_a_query();  // 45 frames, which the failing models refuse
  short_f0.f0.pop_back();
  const StyleId failing{styles::kFailing};
  // The calls run while this table is being built; the loop below only compares their messages.
  const struct {
    const char* name;
    std::string message;
    std::string expected;
  } cases[] = {
      {"volume, f0 one frame short",
       message(create_sing_frame_volume(shared(), ka_a_score(), short_f0, failing)), noted},
      {"volume in the pool, f0 one frame short",
       message(create_sing_frame_volume<asyncs::BlockingThreadPool>(shared_record(), ka_a_score(),
                                                                    short_f0, failing)
                   .wait()),
       noted},
      {"volume, f0 of every frame",
       message(create_sing_frame_volume(shared(), ka_a_score(), ka_a_query(), failing)), plain},
      {"f0, f0 one frame short",
       message(create_sing_frame_f0(shared(), ka_a_score(), short_f0, failing)), plain},
      {"whole query", message(create_sing_frame_audio_query(shared(), ka_a_score(), failing)),
       plain},
  };
  for (const auto& c : cases) EXPECT_EQ(c.message, c.expected) << c.name;
}

TEST(SingFrameF0AndVolume, HugeFrameTotalsAreRefusedBeforeAllocating) {
  // 129 is the first count that is too large for 8-byte elements: 128 × (2^53 - 1) × 8 is 2^63 -
  // 1024 bytes, just within the signed range. Likewise 2048 notes still fit 64 bits, while the sum
  // of 2049 would wrap to a number below 2^53 and look like a possible size.
  constexpr std::uint64_t kMaxFrames = U53::kMax;
  // 129 × (2^53 - 1) frames exceed any int64 array; 2049 of them overflow 64 bits.
  for (std::size_t count : {129u, 2049u}) {
    Score score{{rest(kMaxFrames)}};
    FrameAudioQuery query;
    // The query repeats the score phoneme by phoneme, so the pairing succeeds and the sizing is
    // what throws.
    query.phonemes.push_back(frame_phoneme("pau", kMaxFrames));
    for (std::size_t i = 1; i < count; ++i) {
      score.notes.push_back(sung("ア", 60, kMaxFrames));
      query.phonemes.push_back(frame_phoneme("a", kMaxFrames));
    }
    const StyleId style{styles::kConsonant5};
    // Reported as an exception and not as an error result, so callers cannot find it in the
    // returned value.
    EXPECT_THROW((void)create_sing_frame_f0(shared(), score, query, style), std::bad_alloc);
    EXPECT_THROW((void)create_sing_frame_volume(shared(), score, query, style), std::bad_alloc);
    // No note has a consonant, so the 0 lengths of this style are valid and the call gets as far
    // as the per-frame arrays.
    EXPECT_THROW((void)create_sing_frame_audio_query(shared(), score, StyleId{styles::kConsonant0}),
                 std::bad_alloc);
  }
}

}  // namespace
}  // namespace quorlith

namespace quorlith {
namespace {

using namespace sing_testing;

// The blocking result is the reference for the other flavours. The asynchronous forms take the
// shared record itself instead of a reference to the synthesizer.
TEST(SingFrameQueries, EveryFlavourGivesTheSameResults) {
  using asyncs::BlockingThreadPool;
  using asyncs::SingleTasked;
  const Score score{{rest(10), sung("カ", 60, 20), sung("ア", 62, 15)}};
  const StyleId style{styles::kConsonant5};
  auto blocking = create_sing_frame_audio_query(shared(), score, style);
  ASSERT_TRUE(blocking) << blocking.error().message();

  // The single-tasked form gives its result directly; the pooled one has to be waited for.
  auto single = create_sing_frame_audio_query<SingleTasked>(shared_record(), score, style);
  auto pooled =
      create_sing_frame_audio_query<BlockingThreadPool>(shared_record(), score, style).wait();
  ASSERT_TRUE(single && pooled);
  EXPECT_EQ(*single, *blocking);
  EXPECT_EQ(*pooled, *blocking);

  // Both tasks are started before either is waited for, so the two predictions may overlap.
  auto f0 = create_sing_frame_f0<BlockingThreadPool>(shared_record(), score, *blocking, style);
  auto volume =
      create_sing_frame_volume<BlockingThreadPool>(shared_record(), score, *blocking, style);
  auto f0_value = f0.wait();
  auto volume_value = volume.wait();
  ASSERT_TRUE(f0_value && volume_value);
  EXPECT_EQ(*f0_value, std::vector<float>(blocking->f0.begin(), blocking->f0.end()));
  EXPECT_EQ(*volume_value, blocking->volume);

  // A failed lookup in the pool arrives as an error result from wait(), as in the blocking form.
  auto unknown =
      create_sing_frame_f0<BlockingThreadPool>(shared_record(), score, *blocking, StyleId{99})
          .wait();
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), ErrorKind::StyleNotFound);

  // Abandoned tasks are harmless; the sessions stay usable.
  {
    auto dropped = create_sing_frame_audio_query<BlockingThreadPool>(shared_record(), score, style);
  }
  // Runs the same style again, which would fail or hang if the dropped task had left a session
  // broken or locked.
  EXPECT_TRUE(create_sing_frame_audio_query(shared(), score, style));
}

// Not cancellable: an abandoned query goes on with its teacher runs to their end.
TEST(SingFrameQueries, AbandonedTeacherRunsGoOn) {
  // The lock of this session shows from outside whether the slow f0 model is running.
  const SharedSessionCell f0_cell = shared().status.session_cell_of<SingingTeacherDomain>(
      slow_model_id(), SingingTeacherOperation::PredictSingF0);
  const auto locked = [&] { return f0_cell->mutex().is_locked(); };
  // Polls every millisecond and gives up after two minutes, so a run that never starts or ends
  // fails the test instead of hanging it.
  const auto eventually = [](auto condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  };
  const Score score{{rest(100), sung("カ", 60, 200)}};
  // Held in an optional so that reset() can destroy the task at a chosen moment.
  std::optional task = create_sing_frame_audio_query<asyncs::BlockingThreadPool>(
      shared_record(), score, StyleId{styles::kSlow});
  // The task may be dropped only once the model is running; dropped earlier, it would show nothing
  // about a run in progress.
  ASSERT_TRUE(eventually(locked));
  task.reset();
  // Relies on the slow model running longer than the time between these two checks.
  EXPECT_TRUE(locked());
  ASSERT_TRUE(eventually([&] { return !locked(); }));
  auto query = create_sing_frame_audio_query(shared(), score, StyleId{styles::kSlow});
  ASSERT_TRUE(query) << query.error().message();
  // The consonant takes 5 frames: 100 - 5 = 95 silent ones, then 5 + 200 = 205 at key 60 + 1.
  EXPECT_EQ(plain(query->f0), runs({{0, 95}, {61, 205}}));
}

}  // namespace
}  // namespace quorlith
