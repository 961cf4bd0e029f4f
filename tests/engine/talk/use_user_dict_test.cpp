/*
 * Checks how a user dictionary is compiled by a separate program and loaded into a running
 * analyzer. A test usually reads a text, applies a dictionary with use_user_dict and reads the
 * text again, comparing phonemes and phrase shapes. Failures fall into two groups: those found
 * before the reload leave the earlier dictionary in force, while a failing compiler leaves the
 * analyzer without one until a later reload succeeds. A sandbox catches temporary files and
 * output, and the analyzer has to be dropped before its directory is inspected.
 */
#include "engine/talk/user_dict/use_user_dict.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/talk/text_analysis.h"
#include "engine/talk/user_dict/user_dict_csv.h"
#include "open_jtalk/mecab/dict_compiler.h"
#include "open_jtalk/open_jtalk_error.h"
#include "support/paths.h"

namespace quorlith {
namespace {

namespace fs = std::filesystem;

// The real compiler from the build tree. Passing the path in lets the failure tests put another
// program in its place.
std::string compiler() {
  return testing::binary_dir() + "/src/" + kDictCompilerProgram;
}

UserDictWord word(const char* surface, const char* pronunciation, std::uint64_t accent,
                  std::uint64_t priority = 5) {
  return new_user_dict_word(surface, pronunciation, accent, UserDictWordType::ProperNoun,
                            *UserDictWordPriority::of(priority))
      .value();
}

// The phonemes of an analysis ("k u o ..."), without the silences at both ends, and
// the accent phrases as "{moras}_{accent}".
struct Reading {
  std::string phonemes;
  std::vector<std::string> phrases;
  std::string failure;  // the failing function's message, when the analysis failed
  // Compares the failure too, so a failed analysis does not equal a successful one.
  friend bool operator==(const Reading&, const Reading&) = default;
};

Reading read(const OpenJtalk& analyzer, std::string_view text) {
  Reading out;
  CauseOr<std::vector<std::string>> labels = analyzer.text_to_full_context_labels(text);
  if (!labels) {
    out.failure = labels.error()->message();
    return out;
  }
  std::string last_phrase;
  for (const std::string& label : *labels) {
    const std::size_t minus = label.find('-'), plus = label.find('+');
    // In a full-context label the current phoneme stands between the first '-' and the first '+',
    // so "xx^sil-k+u=o" gives "k".
    const std::string phoneme = label.substr(minus + 1, plus - minus - 1);
    if (phoneme == "sil") continue;
    if (!out.phonemes.empty()) out.phonemes += ' ';
    out.phonemes += phoneme;
    const std::size_t f = label.find("/F:");
    // The phrase shape runs from behind "/F:" to the next '#': "/F:5_2#" gives "5_2", five moras
    // with the accent on the second.
    const std::string phrase = label.substr(f + 3, label.find('#', f) - f - 3);
    // Labels come per phoneme, so a phrase repeats its shape many times; equal neighbours add a
    // single entry.
    if (phrase != last_phrase) out.phrases.push_back(phrase);
    last_phrase = phrase;
  }
  return out;
}

// A private, empty TMPDIR for the test, and what reaches standard output meanwhile.
class Sandbox {
 public:
  Sandbox() {
    // temp_directory_path reads TMPDIR, so both paths are worked out before the variable changes.
    // That also keeps the captured output outside `dir_`, where it would count as a leftover.
    std::string pattern = (fs::temp_directory_path() / "ql-use-user-dict-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer.
    dir_ = ::mkdtemp(pattern.data());
    out_ = (fs::temp_directory_path() / ("ql-stdout-" + dir_.filename().string())).string();
    ::setenv("TMPDIR", dir_.c_str(), 1);
    // Text still buffered from before belongs to the real output and would otherwise land in the
    // capture file.
    std::fflush(stdout);
    // Redirecting the descriptor, not the stream, also catches what child processes print.
    saved_stdout_ = ::dup(1);
    const int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~Sandbox() {
    // Puts standard output back before the capture file is removed. Tests declare the sandbox
    // ahead of the analyzer, so that on an early return the analyzer is destroyed first, while its
    // directory still exists.
    restore();
    ::unsetenv("TMPDIR");
    fs::remove_all(dir_);
    fs::remove(out_);
  }
  const fs::path& dir() const { return dir_; }
  // What is left in TMPDIR; the analyser's own view of a loaded dictionary goes with it,
  // so tests look once their analyzer is gone.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }
  std::string stdout_text() {
    // Ends the capture and flushes the buffered rest, so the file is complete when it is read.
    // Later output goes to the real standard output again.
    restore();
    std::ifstream in(out_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void restore() {
    // -1 means already restored, which lets both stdout_text and the destructor call this.
    if (saved_stdout_ < 0) return;
    // Must come before the descriptor is switched back, or buffered text would miss the capture
    // file.
    std::fflush(stdout);
    ::dup2(saved_stdout_, 1);
    ::close(saved_stdout_);
    saved_stdout_ = -1;
  }
  fs::path dir_;
  std::string out_;
  int saved_stdout_ = -1;
};

// Put in place of an analyzer to drop it (and its view of the dictionary in TMPDIR).
Error NotLoaded() {
  // Assigning an error to the Result that holds an OpenJtalk destroys the OpenJtalk.
  return errors::NotLoadedOpenjtalkDict{};
}

constexpr const char* kText = "quorlithは";
// The closing は is the particle, read "w a". It joins the word's phrase, hence five moras for クオリス
// with は.
constexpr const char* kUserReading = "k u o r i s u w a";

TEST(UseUserDict, LatinWordIsReadWithItsUserPronunciation) {
  Sandbox sandbox;
  auto analyzer = OpenJtalk::create(testing::dict_dir());
  ASSERT_TRUE(analyzer);
  // Unknown to the system dictionary: spelled out letter by letter.
  const Reading before = read(*analyzer, kText);
  // These 14 characters are the letter names of q, u and o.
  EXPECT_EQ(before.phonemes.substr(0, 14), "ky u u y u u o");
  EXPECT_EQ(before.phrases, std::vector<std::string>{"19_19"});

  UserDict dict;
  const Uuid id = dict.add_word(word("quorlith", "クオリス", 2));
  ASSERT_TRUE(use_user_dict(*analyzer, dict, compiler()));
  const Reading after = read(*analyzer, kText);
  EXPECT_EQ(after.phonemes, kUserReading);
  EXPECT_EQ(after.phrases, std::vector<std::string>{"5_2"});
  auto phrases = text_to_accent_phrases(*analyzer, kText);
  ASSERT_TRUE(phrases);
  ASSERT_EQ(phrases->size(), 1u);
  std::string moras;
  for (const Mora& mora : phrases->front().moras) moras += mora.text;
  EXPECT_EQ(moras, "クオリスワ");
  EXPECT_EQ(phrases->front().accent, 2u);

  // Edits after the call change nothing until the next one.
  ASSERT_TRUE(dict.update_word(id, word("quorlith", "クオリスト", 1)));
  dict.add_word(word("すし", "ピザ", 1, 10));
  EXPECT_EQ(read(*analyzer, kText), after);
  ASSERT_TRUE(use_user_dict(*analyzer, dict, compiler()));
  // クオリスト with ワ has six moras, and the accent moved to 1.
  EXPECT_EQ(read(*analyzer, kText).phrases, std::vector<std::string>{"6_1"});
  EXPECT_EQ(read(*analyzer, "すし").phonemes, "p i z a");

  // An empty dictionary brings the system dictionary's reading back.
  UserDict empty;
  ASSERT_TRUE(use_user_dict(*analyzer, empty, compiler()));
  EXPECT_EQ(read(*analyzer, kText), before);

  // The analyzer goes first because its view of the dictionary lies in TMPDIR and would be listed
  // as a leftover.
  analyzer = NotLoaded();
  EXPECT_EQ(sandbox.stdout_text(), "");
  EXPECT_EQ(sandbox.leftovers(), std::vector<std::string>{});
}

TEST(UseUserDict, HostileWords) {
  Sandbox sandbox;
  auto analyzer = OpenJtalk::create(testing::dict_dir());
  ASSERT_TRUE(analyzer);
  const Reading system = read(*analyzer, kText);

  UserDict dict;
  dict.add_word(word("quorlith", "クオリス", 2));
  ASSERT_TRUE(use_user_dict(*analyzer, dict, compiler()));

  // A surface that the compiler would read as another word (a line break splits its
  // line, blanks alone are an empty word, a comma splits the line's fields, a leading
  // quote quotes the field): refused before anything is compiled or reloaded, naming
  // the word.
  for (const char* surface : {"a\nb", "a\rb", "\n", "\t", " ", " \t ", "ａ,ｂ", "\"ａ", "\t\"ａ"}) {
    UserDict broken;
    const Uuid id = broken.add_word(word("ａ", "ア", 0));
    // The surface is replaced on the finished word because new_user_dict_word would turn the ASCII
    // characters into full-width ones, and the raw blank, comma or quote would be lost.
    UserDictWord w = broken.to_dict().begin()->second;
    w.surface = surface;
    ASSERT_TRUE(broken.update_word(id, w));
    Result<void> used = use_user_dict(*analyzer, broken, compiler());
    ASSERT_FALSE(used);
    EXPECT_EQ(used.error().kind(), ErrorKind::UseUserDict);
    EXPECT_EQ(used.error().message(), "OpenJTalkのユーザー辞書の設定に失敗しました");
    const std::string cause = used.error().source()->message();
    EXPECT_NE(cause.find(id.to_string()), std::string::npos) << cause;
    // The analyzer still uses the dictionary loaded before the loop, which shows that the refusal
    // came ahead of the reload.
    EXPECT_EQ(read(*analyzer, kText).phonemes, kUserReading);
  }
  // Blanks and quotes inside a surface are read as they are.
  for (const char* surface : {"ａ ｂ", "ａ\tｂ", "ａ\"ｂ"}) {
    UserDict inner;
    // The second word gives the dictionary ordinary content beside the unusual surface.
    inner.add_word(word("quorlith", "クオリス", 2));
    const Uuid id = inner.add_word(word("ａ", "ア", 0));
    UserDictWord w = *inner.to_dict().find(id);
    w.surface = surface;
    ASSERT_TRUE(inner.update_word(id, w));
    EXPECT_TRUE(use_user_dict(*analyzer, inner, compiler())) << surface;
  }
  ASSERT_TRUE(use_user_dict(*analyzer, dict, compiler()));
  {
    UserDict nul;
    nul.add_word(word(std::string("a\0b", 3).c_str(), "ア", 0));
    UserDictWordMap words = nul.to_dict();
    UserDictWord w = words.begin()->second;
    // Three bytes, the NUL and three bytes make 7; without the length the string would end at the
    // NUL.
    w.surface = std::string("ａ\0ｂ", 7);
    ASSERT_TRUE(nul.update_word(words.begin()->first, w));
    EXPECT_FALSE(use_user_dict(*analyzer, nul, compiler()));
  }

  // Empty surfaces are left out: alone they leave an empty dictionary.
  UserDict empty_surface;
  empty_surface.add_word(word("", "ア", 0));
  ASSERT_TRUE(use_user_dict(*analyzer, empty_surface, compiler()));
  // With its one word left out, the dictionary behaves like an empty one and the system reading
  // returns.
  EXPECT_EQ(read(*analyzer, kText), system);
  empty_surface.add_word(word("quorlith", "クオリス", 2));
  ASSERT_TRUE(use_user_dict(*analyzer, empty_surface, compiler()));
  EXPECT_EQ(read(*analyzer, kText).phonemes, kUserReading);

  // Thousands of words.
  UserDict many;
  for (int i = 0; i < 5000; ++i) many.add_word(word(("w" + std::to_string(i)).c_str(), "ア", 0));
  many.add_word(word("quorlith", "クオリス", 2));
  ASSERT_TRUE(use_user_dict(*analyzer, many, compiler()));
  EXPECT_EQ(read(*analyzer, kText).phonemes, kUserReading);
  // Shorter entries such as w4 and w432 are also in the dictionary, so the single "a" shows that
  // the whole of w4321 was matched.
  EXPECT_EQ(read(*analyzer, "w4321").phonemes, "a");

  analyzer = NotLoaded();
  EXPECT_EQ(sandbox.stdout_text(), "");
  EXPECT_EQ(sandbox.leftovers(), std::vector<std::string>{});
}

// A word whose dictionary line is `bytes` long: a surface of "ａ" (3 bytes each) and at
// most two "😀" (4 bytes each).
UserDictWord word_with_line_of(std::size_t bytes) {
  // Measures a line whose surface is one full-width letter and adds its 3 bytes back, which leaves
  // the bytes available to the surface.
  const std::size_t rest = bytes - word_to_mecab_csv_line(word("a", "ア", 0)).size() + 3;
  // A 4-byte character adds 1 to the remainder modulo 3, so `rest % 3` of them leave a multiple of
  // 3. For 3001 that is one wide character and 2997 / 3 = 999 letters.
  const std::size_t wide = rest % 3;
  std::string surface;
  for (std::size_t i = 0; i < wide; ++i) surface += "😀";
  // The ASCII letters become 3-byte full-width ones when the word is created.
  surface += std::string((rest - 4 * wide) / 3, 'a');
  UserDictWord w = word(surface.c_str(), "ア", 0);
  EXPECT_EQ(word_to_mecab_csv_line(w).size(), bytes);
  return w;
}

TEST(UseUserDict, ALineLongerThanTheCompilerTakesIsRefused) {
  Sandbox sandbox;
  auto analyzer = OpenJtalk::create(testing::dict_dir());
  ASSERT_TRUE(analyzer);
  UserDict dict;
  dict.add_word(word("quorlith", "クオリス", 2));
  // A line of exactly the maximum length is still accepted, and the words beside it keep working.
  dict.add_word(word_with_line_of(kMaxMecabCsvLineBytes));
  ASSERT_TRUE(use_user_dict(*analyzer, dict, compiler()));
  EXPECT_EQ(read(*analyzer, kText).phonemes, kUserReading);

  // One byte over the limit, then one well past it: 2800 letters of 3 bytes make 8400 bytes for
  // the surface alone.
  for (const UserDictWord& long_word : {word_with_line_of(kMaxMecabCsvLineBytes + 1),
                                        word(std::string(2800, 'a').c_str(), "ア", 0)}) {
    UserDict refused;
    // A harmless word goes in first, so the error has to name the word that is too long and not
    // simply the first one.
    refused.add_word(word("ｘ", "ア", 0));
    const Uuid id = refused.add_word(long_word);
    Result<void> used = use_user_dict(*analyzer, refused, compiler());
    ASSERT_FALSE(used);
    EXPECT_EQ(used.error().kind(), ErrorKind::UseUserDict);
    EXPECT_EQ(
        cause_messages(used.error()),
        std::vector<std::string>{"the dictionary line of the word `" + id.to_string() + "` is " +
                                 std::to_string(word_to_mecab_csv_line(long_word).size()) +
                                 " bytes long; the dictionary compiler takes at most 8191"});
    // Nothing was reloaded.
    EXPECT_EQ(read(*analyzer, kText).phonemes, kUserReading);
  }
  analyzer = NotLoaded();
  EXPECT_EQ(sandbox.leftovers(), std::vector<std::string>{});
}

TEST(UseUserDict, FailedCompileLeavesNoDictionaryUntilAReloadSucceeds) {
  Sandbox sandbox;
  auto analyzer = OpenJtalk::create(testing::dict_dir());
  ASSERT_TRUE(analyzer);
  const Reading system = read(*analyzer, kText);
  UserDict dict;
  dict.add_word(word("quorlith", "クオリス", 2));

  // Compilers that fail, by status and by a signal.
  const fs::path killed = sandbox.dir() / "killed.sh";
  // `$$` is the shell's own process id, so the script ends itself by a signal. The temporary
  // stream closes at the end of this statement, before the script is run.
  std::ofstream(killed) << "#!/bin/sh\nkill -SEGV $$\n";
  fs::permissions(killed, fs::perms::owner_all);
  const std::pair<std::string, std::string> failing_compilers[] = {
      {"/bin/false", "ended with exit status 1"}, {killed.string(), "ended with signal 11"}};
  for (const auto& [failing, end] : failing_compilers) {
    Result<void> used = use_user_dict(*analyzer, dict, failing);
    ASSERT_FALSE(used) << failing;
    EXPECT_EQ(used.error().kind(), ErrorKind::UseUserDict);
    EXPECT_EQ(cause_messages(used.error()),
              (std::vector<std::string>{"辞書を読み込めませんでした。",
                                        "`Mecab_load_with_userdic` failed",
                                        "the dictionary compiler `" + failing + "` " + end}));
    // The earlier dictionary was already unloaded when the compiler failed, so even plain analysis
    // fails now.
    EXPECT_EQ(read(*analyzer, kText).failure, "`Mecab_analysis`の実行が失敗しました");
    UserDict empty;
    // Reloading with an empty dictionary repairs the analyzer, and the next failing compiler
    // starts from a loaded state again.
    ASSERT_TRUE(use_user_dict(*analyzer, empty, compiler()));
    EXPECT_EQ(read(*analyzer, kText), system);
  }
  // The script lies in the sandbox and would show up in the leftovers check.
  fs::remove(killed);

  // A compiler that cannot be started: nothing is reloaded.
  ASSERT_TRUE(use_user_dict(*analyzer, dict, compiler()));
  // The program cannot be started, which is noticed before the current dictionary is given up; the
  // user reading below proves it.
  Result<void> missing = use_user_dict(*analyzer, dict, compiler() + "-missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(cause_messages(missing.error()),
            (std::vector<std::string>{"failed to start `" + compiler() + "-missing`",
                                      "No such file or directory (os error 2)"}));
  EXPECT_EQ(read(*analyzer, kText).phonemes, kUserReading);

  // No temporary file can be made: nothing is reloaded either.
  const std::string nowhere = (sandbox.dir() / "missing").string();
  ::setenv("TMPDIR", nowhere.c_str(), 1);
  Result<void> no_tmp = use_user_dict(*analyzer, dict, compiler());
  ::setenv("TMPDIR", sandbox.dir().c_str(), 1);
  ASSERT_FALSE(no_tmp);
  EXPECT_EQ(no_tmp.error().kind(), ErrorKind::UseUserDict);
  EXPECT_EQ(cause_messages(no_tmp.error()),
            (std::vector<std::string>{
                "failed to create a temporary file `" + nowhere + "/ql_user_dict_XXXXXX.csv`",
                "No such file or directory (os error 2)"}));
  EXPECT_EQ(read(*analyzer, kText).phonemes, kUserReading);

  analyzer = NotLoaded();
  EXPECT_EQ(sandbox.stdout_text(), "");
  EXPECT_EQ(sandbox.leftovers(), std::vector<std::string>{});
}

TEST(UseUserDict, ReloadsNeedNoTemporaryDirectoryOfTheirOwn) {
  Sandbox sandbox;
  auto analyzer = OpenJtalk::create(testing::dict_dir());
  ASSERT_TRUE(analyzer);
  const Reading system = read(*analyzer, kText);
  // This dictionary has no dicrc: construction built the analyser's view of it.
  auto view_of = [](const OpenJtalk& a) {
    // Copies the path into a string inside the callback, so the result does not depend on the
    // resources afterwards.
    return a.with_resources([](Resources& r) { return std::string(r.mecab()->view.root); });
  };
  const std::string view = view_of(*analyzer);
  UserDict dict;
  dict.add_word(word("quorlith", "クオリス", 2));
  ASSERT_TRUE(use_user_dict(*analyzer, dict, compiler()));
  EXPECT_EQ(read(*analyzer, kText).phonemes, kUserReading);
  // The reload kept the view made at construction and did not build a second one.
  EXPECT_EQ(view_of(*analyzer), view);

  const std::string nowhere = (sandbox.dir() / "missing").string();
  ::setenv("TMPDIR", nowhere.c_str(), 1);
  // With an empty dictionary there is nothing to compile, so the reload succeeds although TMPDIR
  // points to a missing directory.
  Result<void> emptied = use_user_dict(*analyzer, UserDict(), compiler());
  ::setenv("TMPDIR", sandbox.dir().c_str(), 1);
  ASSERT_TRUE(emptied) << emptied.error().message();
  EXPECT_EQ(read(*analyzer, kText), system);
  EXPECT_EQ(view_of(*analyzer), view);

  // The view goes with the analyzer.
  analyzer = NotLoaded();
  EXPECT_FALSE(fs::exists(view));
  EXPECT_EQ(sandbox.leftovers(), std::vector<std::string>{});
}

TEST(UseUserDict, WorkerPoolFlavour) {
  Sandbox sandbox;
  auto analyzer = OpenJtalk::create(testing::dict_dir());
  ASSERT_TRUE(analyzer);
  auto dict = std::make_shared<UserDict>();
  dict->add_word(word("quorlith", "クオリス", 2));
  // The words are turned into CSV during this call, not when the task runs, so the caller may edit
  // the dictionary while the task is pending.
  asyncs::Task<Result<void>> used =
      use_user_dict<asyncs::BlockingThreadPool>(*analyzer, *dict, compiler());
  dict->add_word(word("ｘ", "ア", 0));  // after the CSV was taken: not in this compile
  ASSERT_TRUE(used.wait());
  EXPECT_EQ(read(*analyzer, kText).phonemes, kUserReading);
  EXPECT_TRUE(use_user_dict<asyncs::SingleTasked>(*analyzer, UserDict(), compiler()));
  EXPECT_NE(read(*analyzer, kText).phonemes, kUserReading);

  analyzer = NotLoaded();
  EXPECT_EQ(sandbox.stdout_text(), "");
  EXPECT_EQ(sandbox.leftovers(), std::vector<std::string>{});
}

TEST(UseUserDict, ReloadsAndAnalysesRunSideBySide) {
  auto analyzer = OpenJtalk::create(testing::dict_dir());
  ASSERT_TRUE(analyzer);
  UserDict dict;
  dict.add_word(word("quorlith", "クオリス", 2));
  std::vector<std::thread> threads;
  // All threads load the same dictionary, so the reading is the same however the 20 reloads and
  // analyses interleave. A thread that saw the analyzer between unloading and loading would get a
  // failure instead.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(use_user_dict(*analyzer, dict, compiler()));
        EXPECT_EQ(read(*analyzer, kText).phonemes, kUserReading);
      }
    });
  }
  // The threads use the local analyzer and dictionary by reference, so they must end before these
  // go out of scope.
  for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace quorlith
