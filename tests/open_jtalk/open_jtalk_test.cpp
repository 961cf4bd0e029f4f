/*
 * Drives OpenJtalk from loading a dictionary to full-context label lines, and checks the results,
 * the reported errors and the log records. Most tests share the one analyser that analyzer()
 * loads, either through labels_of() or by calling it directly when the error itself is examined.
 * LogCapture replaces the log sink while it lives, so a failing load can be matched with the
 * record it wrote. The test that empties a dictionary loads an instance of its own and leaves the
 * shared one as it was.
 */
#include "open_jtalk/open_jtalk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "base/log.h"
#include "support/lock_checked_sink.h"
#include "support/paths.h"
#include "support/stderr_capture.h"

namespace quorlith {
namespace {

struct CapturedRecord {
  log::Level level;
  std::string target;
  std::string message;
};

// Collects the log records written while it lives.
class LogCapture {
 public:
  LogCapture() {
    // The sink copies target and message into strings of its own, so they can be read after the
    // log call has returned. It holds this, so the capture must stay where it was built.
    previous_ = log::set_sink(testing::lock_checked([this](const log::Record& r) {
      records.push_back({r.level, std::string(r.target), std::string(r.message)});
    }));
  }
  // The body runs before the members are destroyed, so the sink lets go of records while records
  // still exists.
  ~LogCapture() { log::set_sink(std::move(previous_)); }
  std::vector<CapturedRecord> records;

 private:
  log::Sink previous_;
};

const OpenJtalk& analyzer() {
  // Loaded at the first call and kept for the rest of the run, so a test must not change its
  // resources.
  static const OpenJtalk instance = *OpenJtalk::create(testing::dict_dir());
  return instance;
}

std::vector<std::string> labels_of(std::string_view text) {
  auto result = analyzer().text_to_full_context_labels(text);
  if (!result) {
    // ASSERT macros need a void function, so the failure is recorded here and the caller goes on
    // with an empty list.
    ADD_FAILURE() << result.error()->message();
    return {};
  }
  return std::move(result).value();
}

TEST(OpenJtalk, FailedLoadsLogTheLoadError) {
  struct Case {
    std::string dir;
    const char* logged;
  };
  // The length 6 keeps the NUL and the x behind it, which a plain C string would cut off. The
  // record shows that NUL escaped.
  const Case cases[] = {
      {"/nonexistent/dictionary", "Unsuccessful { function: \"Mecab_load\" }"},
      {"", "Unsuccessful { function: \"Mecab_load\" }"},
      {std::string("/tmp\0x", 6), "Nul { filename: \"/tmp\\0x\" }"},
  };
  for (const auto& c : cases) {
    LogCapture capture;
    auto result = OpenJtalk::create(c.dir);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::NotLoadedOpenjtalkDict);
    EXPECT_EQ(result.error().source(), nullptr);
    ASSERT_EQ(capture.records.size(), 1u);
    EXPECT_EQ(capture.records[0].level, log::Level::Error);
    EXPECT_EQ(capture.records[0].target, "quorlith_core::engine::talk::open_jtalk");
    EXPECT_EQ(capture.records[0].message, c.logged);
  }
  // A sound dictionary whose temporary view cannot be made: the record says why.
  const char* tmpdir = std::getenv("TMPDIR");
  // setenv may overwrite the text getenv points to, so the value is copied. Later tmpdir is only
  // compared with null.
  const std::string saved = tmpdir != nullptr ? tmpdir : "";
  testing::StderrCapture printed;  // its file is made while TMPDIR still works
  ::setenv("TMPDIR", "/nonexistent/tmp", 1);
  LogCapture capture;
  EXPECT_FALSE(OpenJtalk::create(testing::dict_dir()));
  // TMPDIR is put back before the ASSERT below, which would return early and leave later tests
  // with the broken value.
  if (tmpdir != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_EQ(capture.records.size(), 1u);
  EXPECT_EQ(capture.records[0].message,
            "Unsuccessful { function: \"Mecab_load\" }: cannot make a temporary directory in "
            "/nonexistent/tmp: No such file or directory");
  EXPECT_EQ(printed.Finish(),
            "ERROR: Mecab_load() in mecab: Cannot load " + testing::dict_dir() +
                ": cannot make a temporary directory in /nonexistent/tmp: No such file "
                "or directory.\n");
}

TEST(OpenJtalk, LabelsOfOneWord) {
  auto lines = labels_of("こんにちは");
  ASSERT_EQ(lines.size(), 11u);  // sil, k o N n i ch i w a, sil
  EXPECT_EQ(lines.front().substr(0, 14), "xx^xx-sil+k=o/");
  EXPECT_EQ(lines.back().substr(0, 15), "w^a-sil+xx=xx/A");
}

TEST(OpenJtalk, FailingFunctionsAreNamed) {
  struct Case {
    std::string text;
    const char* function;
    const char* cause;  // of the function error, or null
  };
  // The texts stop at different stages: the normaliser, the word analysis or the label builder.
  // The 4096 letters become full-width ones of three bytes, 12288 bytes in all, which is more than
  // the buffer holds.
  const Case cases[] = {
      {"\t", "Mecab_get_feature", nullptr},  // the normaliser drops it: no morpheme
      {"\x01\x02", "Mecab_get_feature", nullptr},
      {"、", "JPCommon_get_label_feature", nullptr},  // no phoneme, no label line
      {std::string(4096, 'a'), "text2mecab", "text2mecab range error"},
  };
  for (const auto& c : cases) {
    auto result = analyzer().text_to_full_context_labels(c.text);
    ASSERT_FALSE(result) << c.text;
    const Cause& error = result.error();
    EXPECT_EQ(error->message(), std::string("`") + c.function + "`の実行が失敗しました");
    if (c.cause) {
      ASSERT_NE(error->source(), nullptr);
      EXPECT_EQ(error->source()->message(), c.cause);
    } else {
      EXPECT_EQ(error->source(), nullptr);
    }
  }
}

TEST(OpenJtalk, NormalisedTextFillsTheBufferButForItsTerminator) {
  // 2729 kana of three bytes and two Greek letters of two: 8191 bytes.
  std::string text;
  for (int i = 0; i < 2729; ++i) text += "ア";
  text += "αα";
  ASSERT_EQ(text.size(), kNormalizedTextCapacity - 1);
  auto fits = analyzer().text_to_full_context_labels(text);
  EXPECT_TRUE(fits);
  // One more alpha makes 8193 bytes, and the terminator still has to fit into 8192.
  auto too_long = analyzer().text_to_full_context_labels(text + "\xce\xb1");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error()->source()->message(), "text2mecab range error");
}

TEST(OpenJtalk, TextHoldingNulIsRefusedAndTheAnalyzerStaysUsable) {
  // あ, NUL and い take 3 + 1 + 3 = 7 bytes; the explicit length carries the text past the NUL.
  auto result = analyzer().text_to_full_context_labels(std::string("あ\0い", 7));
  ASSERT_FALSE(result);
  EXPECT_EQ(labels_of("こんにちは").size(), 11u);
}

TEST(OpenJtalk, RunsDependOnlyOnTheirOwnText) {
  auto alone = labels_of("今日は晴れです。");
  // A different sentence in between would show up in the next result if a run left anything
  // behind.
  labels_of("明日は雨が降るでしょうか？");
  EXPECT_EQ(labels_of("今日は晴れです。"), alone);
}

TEST(OpenJtalk, ConcurrentRunsTakeTurns) {
  const auto expected_a = labels_of("東京駅まで歩きます。");
  const auto expected_b = labels_of("ABCは3つです？");
  std::vector<std::thread> threads;
  std::atomic<int> mismatches = 0;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        // In the same round, neighbouring threads take different sentences, so a mix-up between
        // concurrent runs changes a result.
        bool a = (i + t) % 2 == 0;
        auto r =
            analyzer().text_to_full_context_labels(a ? "東京駅まで歩きます。" : "ABCは3つです？");
        if (!r || *r != (a ? expected_a : expected_b)) ++mismatches;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(OpenJtalk, AnalysisWithoutADictionaryFailsUntilItIsLoadedAgain) {
  OpenJtalk own = *OpenJtalk::create(testing::dict_dir());
  own.with_resources([](Resources& r) { Mecab_clear(r.mecab()); });
  auto result = own.text_to_full_context_labels("こんにちは");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error()->message(), "`Mecab_analysis`の実行が失敗しました");
  // Loading again into the same Mecab returns 1 on success and makes the same analyser usable.
  EXPECT_EQ(own.with_resources(
                [&](Resources& r) { return Mecab_load(r.mecab(), own.dict_dir().c_str()); }),
            1);
  EXPECT_TRUE(own.text_to_full_context_labels("こんにちは"));
}

TEST(OpenJtalk, DebugText) {
  auto copy = analyzer();
  EXPECT_EQ(debug_text(copy),
            "OpenJtalk { resources: Mutex { data: Resources { mecab: _, njd: _, jpcommon: _ }, "
            "poisoned: false, .. }, dict_dir: \"" +
                testing::dict_dir() + "\" }");
  copy.with_resources([&](Resources&) {
    std::string held;
    // The callback runs with the lock held and joins the thread inside it, so debug_text must
    // report the lock and not wait for it, or the test would hang.
    std::thread([&] { held = debug_text(copy); }).join();
    EXPECT_NE(held.find("Mutex { data: <locked>"), std::string::npos) << held;
  });
}

}  // namespace
}  // namespace quorlith
