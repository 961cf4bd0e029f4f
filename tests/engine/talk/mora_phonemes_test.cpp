/*
 * Checks how accent phrases become a flat list of phoneme ids and how that list is taken apart
 * again. Flattening puts a pau id at both ends and lays out the moras, pause moras included,
 * between them. Splitting pairs a consonant with the vowel after it, so its result has one entry
 * per mora plus the two end paus. The position flags are built phrase by phrase and must line up
 * with the flattened ids without those two ends.
 */
#include "engine/talk/mora_phonemes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/talk/new_mora.h"

namespace quorlith {
namespace {

using Ids = std::vector<std::int64_t>;

Mora ka() {
  return new_mora("カ", Consonant::k, MoraTail(MoraTailKind::a));
}
Mora n() {
  return new_mora("ン", std::nullopt, MoraTail(MoraTailKind::N));
}
Mora a() {
  return new_mora("ア", std::nullopt, MoraTail(MoraTailKind::a));
}
Mora i() {
  return new_mora("イ", std::nullopt, MoraTail(MoraTailKind::i));
}
Mora shi_devoiced() {
  return new_mora("シ", Consonant::sh, MoraTail(MoraTailKind::I));
}
Mora small_tsu() {
  return new_mora("ッ", std::nullopt, MoraTail(MoraTailKind::cl));
}
// A silence keeps its own text "silB" but shares id 0 with pau, so the flattened ids cannot tell
// the two apart.
Mora silence() {
  return new_mora("", std::nullopt, MoraTail::silence("silB"));
}

// Builds a phrase with the accent fixed at 1. The pause goes into its own field, not into `moras`,
// which matters for the position flags below.
AccentPhrase phrase(std::vector<Mora> moras, bool pause) {
  AccentPhrase p;
  p.moras = std::move(moras);
  p.accent = 1;
  if (pause) p.pause_mora = pause_mora();
  return p;
}

// カン、
AccentPhrase kan_with_pause() {
  return phrase({ka(), n()}, true);
}

std::vector<std::string> texts(const std::vector<Mora>& moras) {
  std::vector<std::string> out;
  for (const Mora& m : moras) out.push_back(m.text);
  return out;
}

struct FlattenCase {
  const char* name;
  std::vector<AccentPhrase> phrases;
  std::vector<std::string> mora_texts;
  Ids ids;
};

TEST(FlattenAccentPhrases, MorasAndIds) {
  // For カン、 the ids read: 0 for the leading pau, 23 and 7 for カ, 4 for ン, 0 for the pause and 0
  // for the trailing pau. Even an empty list keeps both end paus.
  const std::vector<FlattenCase> cases = {
      {"none", {}, {}, {0, 0}},
      {"kan with pause", {kan_with_pause()}, {"カ", "ン", "、"}, {0, 23, 7, 4, 0, 0}},
      {"no consonants", {phrase({a(), i()}, false)}, {"ア", "イ"}, {0, 7, 21, 0}},
      {"devoiced, cl, two phrases",
       {phrase({shi_devoiced(), small_tsu()}, true), phrase({ka()}, false)},
       {"シ", "ッ", "、", "カ"},
       {0, 36, 3, 11, 0, 23, 7, 0}},
      {"silence is pau", {phrase({silence()}, false)}, {""}, {0, 0, 0}},
  };
  for (const FlattenCase& c : cases) {
    SCOPED_TRACE(c.name);
    FlattenedAccentPhrases flat = flatten_accent_phrases(c.phrases);
    EXPECT_EQ(texts(flat.moras), c.mora_texts);
    EXPECT_EQ(flat.phoneme_ids, c.ids);
  }
}

TEST(FlattenAccentPhrases, MorasAreCopiesOfTheRecords) {
  AccentPhrase p = kan_with_pause();
  // A pitch that differs from the default shows that the whole record is carried over, not rebuilt
  // from its text and phonemes.
  p.moras[0].pitch = 5.5f;
  FlattenedAccentPhrases flat = flatten_accent_phrases(std::vector<AccentPhrase>{p});
  ASSERT_EQ(flat.moras.size(), 3u);
  EXPECT_EQ(flat.moras[0], p.moras[0]);
  EXPECT_EQ(flat.moras[1], p.moras[1]);
  EXPECT_EQ(flat.moras[2], *p.pause_mora);
}

struct SplitCase {
  const char* name;
  Ids ids;
  Ids consonants;
  Ids vowels;
  // Index of each vowel in `ids`; a gap between two neighbours marks a consonant.
  std::vector<std::size_t> positions;
};

TEST(SplitMoraPhonemes, ConsonantsVowelsAndPositions) {
  // In the first case the consonant 23 at index 1 joins the vowel 7 at index 2, so the positions
  // go from 0 to 2. A vowel without a consonant gets -1 in the consonant list. All three lists
  // have the same length.
  const std::vector<SplitCase> cases = {
      {"kan with pause",
       {0, 23, 7, 4, 0, 0},
       {-1, 23, -1, -1, -1},
       {0, 7, 4, 0, 0},
       {0, 2, 3, 4, 5}},
      {"no consonants", {0, 7, 21, 0}, {-1, -1, -1, -1}, {0, 7, 21, 0}, {0, 1, 2, 3}},
      {"every vowel id",
       {0, 1, 2, 3, 4, 5, 6, 7, 11, 14, 21, 30, 40},
       Ids(13, -1),
       {0, 1, 2, 3, 4, 5, 6, 7, 11, 14, 21, 30, 40},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"first and last consonant ids",
       {0, 8, 7, 44, 40, 0},
       {-1, 8, 44, -1},
       {0, 7, 40, 0},
       {0, 2, 4, 5}},
      {"empty", {}, {}, {}, {}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    MoraPhonemes split = split_mora_phonemes(c.ids);
    EXPECT_EQ(split.consonant_ids, c.consonants);
    EXPECT_EQ(split.vowel_ids, c.vowels);
    EXPECT_EQ(split.vowel_positions, c.positions);
  }
}

TEST(SplitMoraPhonemes, UndoesFlatten) {
  std::vector<AccentPhrase> phrases = {phrase({shi_devoiced(), small_tsu(), ka()}, true),
                                       phrase({a(), n(), silence()}, false)};
  FlattenedAccentPhrases flat = flatten_accent_phrases(phrases);
  MoraPhonemes split = split_mora_phonemes(flat.phoneme_ids);
  // The pau at each end, then one entry per mora.
  ASSERT_EQ(split.vowel_ids.size(), flat.moras.size() + 2);
  // Entry 0 is the leading pau, so mora k is found at k + 1. Vowels are compared by code because a
  // silence returns as plain pau.
  for (std::size_t k = 0; k < flat.moras.size(); ++k) {
    SCOPED_TRACE(k);
    const Mora& mora = flat.moras[k];
    EXPECT_EQ(split.vowel_ids[k + 1], static_cast<std::int64_t>(mora.vowel.code()));
    EXPECT_EQ(split.consonant_ids[k + 1],
              mora.consonant ? static_cast<std::int64_t>(consonant_code(*mora.consonant)) : -1);
  }
}

TEST(SplitMoraPhonemes, NonConsonantBeforeAVowelIsAnInternalError) {
  // 45 is one past the highest consonant id, 44, and -1 is the marker of the output, which is not
  // accepted as input. In the last list 99 stands between a consonant and its vowel. Such ids
  // throw instead of returning an error value.
  for (const Ids& ids : {Ids{0, 45, 7}, Ids{0, -1, 7}, Ids{0, 23, 99, 7}}) {
    EXPECT_THROW(split_mora_phonemes(ids), InternalError);
  }
}

struct FlagCase {
  std::int32_t index;
  Ids flags;
};

TEST(AppendMoraPositionFlags, OneFlagPerPhonemeOfTheTargetMora) {
  const AccentPhrase kan = kan_with_pause();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // The phrase has four phonemes, k, a, N and the pause, but two moras that can be targeted. Index
  // -1 counts from the end and marks ン, and -2 marks both phonemes of カ. Index 2 would be the
  // pause and marks nothing, like other indexes out of range. The extremes are covered because
  // negating the smallest int32 overflows.
  const std::vector<FlagCase> cases = {
      {0, {1, 1, 0, 0}},  {1, {0, 0, 1, 0}},    {-1, {0, 0, 1, 0}},
      {-2, {1, 1, 0, 0}}, {2, {0, 0, 0, 0}},    {5, {0, 0, 0, 0}},
      {-3, {0, 0, 0, 0}}, {kMin, {0, 0, 0, 0}}, {kMax, {0, 0, 0, 0}},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.index);
    Ids flags;
    append_mora_position_flags(&flags, kan, c.index);
    EXPECT_EQ(flags, c.flags);
  }
}

TEST(AppendMoraPositionFlags, AppendsAndLinesUpWithFlattenedIds) {
  const AccentPhrase vowels = phrase({a(), i()}, false);
  const AccentPhrase kan = kan_with_pause();
  Ids flags = {7, 7};
  append_mora_position_flags(&flags, vowels, -1);
  append_mora_position_flags(&flags, kan, 0);
  // The first two values were there before the calls. Then come 0, 1 for イ as the last mora, and
  // 1, 1, 0, 0 for カ as the first.
  EXPECT_EQ(flags, (Ids{7, 7, 0, 1, 1, 1, 0, 0}));

  // One flag per id between the two end pau ids.
  FlattenedAccentPhrases flat = flatten_accent_phrases(std::vector<AccentPhrase>{vowels, kan});
  Ids fresh;
  append_mora_position_flags(&fresh, vowels, 0);
  append_mora_position_flags(&fresh, kan, 0);
  // Two flags for アイ and four for カン、 make 6, against 8 flattened ids.
  EXPECT_EQ(fresh.size(), flat.phoneme_ids.size() - 2);
}

}  // namespace
}  // namespace quorlith
