/*
 * Checks how a line of label text becomes a FullContextLabel and at which byte a malformed line is
 * refused. Three well-formed lines are the base, and most other inputs cut or replace pieces of
 * one of them. A line can be parsed alone or with a LabelSequence that is passed from line to
 * line, and both ways must agree, errors included. The last test steps through whole lists with
 * parse_labels_next.
 */
#include "engine/talk/full_context_label.h"

#include <gtest/gtest.h>

#include "engine/talk/parse_labels.h"

namespace quorlith {
namespace {

// xx stands for an absent value, and the label's own phoneme is the one between - and +. Section K
// has numbers even in silence; they become the utterance.
constexpr const char* kSilence =
    "xx^xx-sil+k=o/A:xx+xx+xx/B:xx-xx_xx/C:xx_xx+xx/D:xx+xx_xx/E:xx_xx!xx_xx-xx"
    "/F:xx_xx#xx_xx@xx_xx|xx_xx/G:5_5%0_xx_xx/H:xx_xx/I:xx-xx@xx+xx&xx-xx|xx+xx/J:1_5/K:1+1-5";
// The first of five moras in a flat phrase: position 1 minus accent 5 gives the -4 of section A.
constexpr const char* kFirstO =
    "sil^k-o+N=n/A:-4+1+5/B:xx-xx_xx/C:02_xx+xx/D:xx+xx_xx/E:xx_xx!xx_xx-xx"
    "/F:5_5#0_xx@1_1|1_5/G:xx_xx%xx_xx_xx/H:xx_xx/I:1-5@1+1&1-1|1+5/J:xx_xx/K:1+1-5";
// Sections D, E, G, H and J hold numbers here, but the mora, phrase and group come from A, F and
// I, which are all xx.
constexpr const char* kQuestionPause =
    "a^pau-k+a=xx/A:xx+xx+xx/B:02-xx_xx/C:xx_xx+xx/D:13+xx_xx/E:3_1!1_xx-xx"
    "/F:xx_xx#xx_xx@xx_xx|xx_xx/G:2_2%0_xx_0/H:1_3/I:xx-xx@xx+xx&xx-xx|xx+xx/J:1_2/K:2+2-5";

// Gives null when the line parses, so the caller must check it before reading the message.
Cause parse_error(const std::string& line) {
  CauseOr<FullContextLabel> label = parse_full_context_label(line);
  EXPECT_FALSE(label) << line;
  return label ? nullptr : label.error();
}

TEST(FullContextLabel, ReadsTheSectionsOfAMoraLabel) {
  auto label = parse_full_context_label(kFirstO);
  ASSERT_TRUE(label) << label.error()->message();
  EXPECT_EQ(label->phonemes[0], "sil");
  EXPECT_EQ(label->phoneme(), "o");
  EXPECT_EQ(label->phonemes[4], "n");
  EXPECT_EQ(label->mora, (LabelMora{-4, 1, 5}));
  EXPECT_EQ(label->accent_phrase, (LabelAccentPhrase{5, 5, false, 1, 1, 1, 5}));
  EXPECT_EQ(label->breath_group, (LabelBreathGroup{1, 5, 1, 1, 1, 1, 1, 5}));
  EXPECT_EQ(label->utterance, (LabelUtterance{1, 1, 5}));
}

TEST(FullContextLabel, AbsentSectionsOfSilenceAndPause) {
  for (const char* line : {kSilence, kQuestionPause}) {
    auto label = parse_full_context_label(line);
    ASSERT_TRUE(label) << label.error()->message();
    EXPECT_FALSE(label->mora);
    EXPECT_FALSE(label->accent_phrase);
    EXPECT_FALSE(label->breath_group);
  }
  auto silence = parse_full_context_label(kSilence);
  EXPECT_FALSE(silence->phonemes[0]);
  EXPECT_EQ(silence->phoneme(), "sil");
  EXPECT_EQ(parse_full_context_label(kQuestionPause)->utterance, (LabelUtterance{2, 2, 5}));
}

TEST(FullContextLabel, ClampedExtremes) {
  std::string line = kFirstO;
  line.replace(line.find("/A:-4+1+5"), 9, "/A:-49+49+49");
  // The search runs on the changed line, since the longer A section has moved F by three bytes.
  line.replace(line.find("/F:5_5#0"), 8, "/F:49_49#1");
  auto label = parse_full_context_label(line);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->mora, (LabelMora{-49, 49, 49}));
  EXPECT_TRUE(label->accent_phrase->is_interrogative);
  EXPECT_EQ(label->accent_phrase->accent_position, 49);
}

TEST(FullContextLabel, MalformedLinesFail) {
  const std::string good = kFirstO;
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    std::string line;
    // Zero-based. The phonemes take 11 bytes and /A: 3 more, so section A's values start at 14,
    // and in -4+1+256 the 256 is at 19. A half-absent section is reported at its start, 14, not at
    // the xx.
    std::size_t offset;
  };
  const Case cases[] = {
      {"", 0},
      {good.substr(0, good.size() - 1), good.size() - 1},  // k3 cut off
      {good + "\n", good.size()},                          // trailing text
      {replaced("sil^", "^"), 0},                          // empty phoneme
      {replaced("/A:-4+1+5", "/A:-4+xx+5"), 14},           // half-absent section
      {replaced("/A:-4+1+5", "/A:-4+1+256"), 19},          // out of 8 bits
      {replaced("/A:-4", "/A:4-"), 15},
      {replaced("#0_xx", "#2_xx"), good.find("#0_xx") + 1},  // a flag other than 0 or 1
      {replaced("#0_xx@", "#0_00@"), good.find("#0_xx") + 2},
      {replaced("/K:1+1-5", "/K:xx+xx-xx"), good.find("/K:") + 3},
      {replaced("/G:", "/X:"), good.find("/G:")},
      {replaced("sil^", "s=l^"), 0},  // a separator inside a phoneme
      {good.substr(0, 3), 0},         // a phoneme without its delimiter
      {good.substr(0, good.find("_xx@") + 2), good.find("_xx@")},    // cut inside a separator
      {good.substr(0, good.find("/B:") + 4), good.find("/B:") + 3},  // cut inside "xx"
  };
  for (const auto& c : cases) {
    Cause error = parse_error(c.line);
    ASSERT_TRUE(error) << c.line;
    // The space after the number keeps an expected 1 from also matching 14 or 19.
    EXPECT_NE(error->message().find("at byte " + std::to_string(c.offset) + " "), std::string::npos)
        << error->message();
  }
}

// A run of lines parsed with a sequence gives what each line gives alone: also when
// the shared part follows a bad head, differs by one byte, or follows a failed line,
// and when only the part from section E on is shared.
TEST(FullContextLabel, SequenceParsesLikeSingleLines) {
  const std::string good = kFirstO;
  // Splitting at /B: and /E: lets with_head keep everything from B on, while with_words keeps the
  // head and everything from E on.
  const std::string tail = good.substr(good.find("/B:"));
  const std::string head = good.substr(0, good.find("/B:"));
  const std::string phrase = good.substr(good.find("/E:"));
  auto with_head = [&](std::string_view head) { return std::string(head) + tail; };
  auto with_words = [&](std::string_view words) { return head + std::string(words) + phrase; };
  const std::vector<std::string> lines = {
      kSilence,
      good,
      with_head("k^o-N+n=i/A:-3+2+4"),
      with_head("k^o-N+n=i/A:-3+xx+4"),  // bad A, same tail
      with_head("k^o-N+n=i/A:-2+3+3"),
      with_head("o^N-n+i=ch/A:-1+4+2").replace(good.find("|1_5") + 3, 1, "4"),  // one byte off
      "garbage",
      with_head("N^n-i+ch=i/A:0+5+1"),
      good.substr(0, good.size() - 1),  // shared part cut short
      kQuestionPause,
      good,
      with_words("/B:01-xx_xx/C:03_xx+xx/D:xx+xx_xx"),  // another word, same phrase
      with_words("/B:01-xx_xx/C:03_xx+xx/D:xx+xx_xx"),
      with_words("/B:01-xx_xx/C:0x_xx+xx/D:xx+xx_xx"),  // bad word part, same phrase
      with_words("/B:01-xx_xx/C:03_xx+xx/D:xx+xx_xx"),
      with_words("/B:01-xx_xx/C:03_xx+xx/D:xx+xx_xx").replace(good.find("@1_1") + 1, 1, "2"),
      good,
  };
  // One sequence serves the whole list, so what a failed line leaves in it must not affect the
  // next one. The order of the lines is therefore part of the test.
  LabelSequence sequence;
  for (const auto& line : lines) {
    CauseOr<FullContextLabel> alone = parse_full_context_label(line);
    CauseOr<FullContextLabel> in_run = parse_full_context_label(line, &sequence);
    ASSERT_EQ(alone.ok(), in_run.ok()) << line;
    if (!alone) {
      // The message holds the byte offset, so the place of the fault must agree as well.
      EXPECT_EQ(alone.error()->message(), in_run.error()->message());
      continue;
    }
    EXPECT_EQ(alone->phonemes, in_run->phonemes) << line;
    EXPECT_EQ(alone->mora, in_run->mora) << line;
    EXPECT_EQ(alone->accent_phrase, in_run->accent_phrase) << line;
    EXPECT_EQ(alone->breath_group, in_run->breath_group) << line;
    EXPECT_EQ(alone->utterance, in_run->utterance) << line;
  }
}

TEST(ParseLabels, StopsAtTheFirstBadLine) {
  ParseLabels labels({kSilence, kFirstO, "garbage", kSilence});
  std::vector<FullContextLabel> parsed;
  CauseOr<std::optional<FullContextLabel>> label = parse_labels_next(labels);
  // The outer result says whether a line parsed, the inner optional whether there was a line. The
  // loop ends on either, so the checks after it tell them apart.
  for (; label && *label; label = parse_labels_next(labels)) parsed.push_back(std::move(**label));
  EXPECT_EQ(parsed.size(), 2u);
  ASSERT_FALSE(label);
  EXPECT_NE(label.error()->message().find("\"garbage\""), std::string::npos);
  // After the error the list counts as ended: the good fourth line is not given, and the answer is
  // an empty optional.
  label = parse_labels_next(labels);
  ASSERT_TRUE(label);
  EXPECT_FALSE(*label);

  ParseLabels all({kSilence, kSilence});
  std::size_t count = 0;
  for (label = parse_labels_next(all); label && *label; label = parse_labels_next(all)) ++count;
  EXPECT_EQ(count, 2u);
  EXPECT_TRUE(label);
}

}  // namespace
}  // namespace quorlith
