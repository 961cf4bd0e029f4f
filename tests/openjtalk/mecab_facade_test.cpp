/*
 * Runs the C facade over MeCab against a real dictionary and compares what it returns, prints and
 * leaves on disk with fixed expectations. A test initialises a record, loads a dictionary
 * directory into it, analyses sentences and copies the feature strings out; clearing ends the
 * record's use of the dictionary. The state watched most closely is the record's view: a private
 * directory of links for a dictionary without a dicrc, and no directory at all for one that has
 * its own. Scratch directories and environment variables are undone by destructors, so they go in
 * reverse order of declaration.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "openjtalk/mecab.h"
#include "openjtalk/mecab_library.h"
#include "support/paths.h"
#include "support/stderr_capture.h"
#include "support/user_dictionary_compile.h"

namespace {

namespace fs = std::filesystem;
using quorlith::testing::CaptureStderr;
using quorlith::testing::dict_dir;

// Ties Mecab_clear to scope, so a failed ASSERT that leaves the test early still releases the
// dictionary and its view. Some tests call Mecab_clear themselves first, so the destructor relies
// on a second clear being harmless. A copy would share the record's pointers and clear them twice,
// hence the deleted copy operations.
struct Facade {
  Mecab mecab;
  Facade() { Mecab_initialize(&mecab); }
  ~Facade() { Mecab_clear(&mecab); }
  Facade(const Facade&) = delete;
  Facade& operator=(const Facade&) = delete;

  // Returns the features as copies, which outlive the next analysis or a clear. A refused sentence
  // gives the single entry "<failed>", distinct from the empty list of a sentence without
  // morphemes; in that case the array is null, but the size is 0 and the loop never reads it.
  std::vector<std::string> Analyse(const char* sentence) {
    std::vector<std::string> features;
    if (Mecab_analysis(&mecab, sentence) != 1) return {"<failed>"};
    char** array = Mecab_get_feature(&mecab);
    for (int i = 0; i < Mecab_get_size(&mecab); ++i) features.emplace_back(array[i]);
    return features;
  }
};

// A scratch directory removed at the end of the test.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quorlith-test-XXXXXX").string();
    // mkdtemp writes the generated name over the X's, so it needs a mutable buffer; the result
    // points into that buffer and is copied into path before pattern is destroyed.
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// Sets an environment variable for the lifetime of the object.
struct ScopedEnv {
  std::string name;
  std::string old;
  // Tells a variable that was set to an empty text from one that was not set; old is empty in both
  // cases, but only the second must be unset again.
  bool had;
  ScopedEnv(const char* n, const std::string& value) : name(n) {
    const char* current = getenv(n);
    had = current != nullptr;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (had) old = current;
    setenv(n, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had) {
      setenv(name.c_str(), old.c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
};

// The expected split of 東京都. Each entry is the surface, a comma and the dictionary's feature text,
// and the other tests use the pair as proof that the system dictionary is loaded and working.
const std::vector<std::string> kTokyoto = {
    "東京,名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,0/4,C2",
    "都,名詞,接尾,地域,*,*,*,都,ト,ト,1/1,C3",
};

TEST(MecabFacade, LoadsTheDictionaryWithoutDicrc) {
  // The rest of the test depends on this: with a dicrc in the directory the load would build no
  // view and root would be null.
  ASSERT_FALSE(fs::exists(fs::path(dict_dir()) / "dicrc"));
  Facade facade;
  std::string printed =
      CaptureStderr([&] { EXPECT_EQ(Mecab_load(&facade.mecab, dict_dir().c_str()), 1); });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(facade.Analyse("東京都"), kTokyoto);
  // A word the dictionary lacks gets a shorter text: the surface and seven fields, where 東京 has
  // eleven after its surface, so there is no reading or accent to rely on.
  EXPECT_EQ(facade.Analyse("ａｂｃ"),
            std::vector<std::string>{"ａｂｃ,名詞,固有名詞,組織,*,*,*,*"});

  // The private directory holds links only; the dictionary stays untouched.
  ASSERT_NE(facade.mecab.view.root, nullptr);
  // Copied out because the path is checked once more after Mecab_clear has dropped the record's
  // own.
  const fs::path view = facade.mecab.view.root;
  EXPECT_TRUE(fs::exists(view));
  EXPECT_FALSE(fs::exists(fs::path(dict_dir()) / "dicrc"));
  Mecab_clear(&facade.mecab);
  EXPECT_FALSE(fs::exists(view));
  // A cleared record still takes calls and refuses the sentence, as one that was never loaded
  // does.
  EXPECT_EQ(facade.Analyse("東京都"), std::vector<std::string>{"<failed>"});
}

TEST(MecabFacade, LoadsADictionaryWithItsOwnDicrc) {
  TempDir dir;
  for (const auto& entry : fs::directory_iterator(dict_dir())) {
    fs::create_symlink(entry.path(), dir.path / entry.path().filename());
  }
  // The unnamed stream is closed at the end of the statement, so the dicrc is complete on disk
  // before the load reads it.
  std::ofstream(dir.path / "dicrc") << "cost-factor = 800\nbos-feature = BOS/EOS,*,*,*,*,*,*,*,*\n";
  Facade facade;
  ASSERT_EQ(Mecab_load(&facade.mecab, dir.path.c_str()), 1);
  // With a dicrc present the given directory is used directly, not through a directory of links.
  EXPECT_STREQ(facade.mecab.view.dicdir, dir.path.c_str());
  EXPECT_EQ(facade.Analyse("東京都"), kTokyoto);
}

// A dictionary directory linked into a scratch directory, with a dicrc of its own.
void link_dictionary_with_dicrc(const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(dict_dir())) {
    fs::create_symlink(entry.path(), to / entry.path().filename());
  }
  std::ofstream(to / "dicrc") << "cost-factor = 800\nbos-feature = BOS/EOS,*,*,*,*,*,*,*,*\n";
}

TEST(MecabFacade, LoadsWithoutATemporaryDirectoryWhenTheyCan) {
  TempDir with_dicrc;
  link_dictionary_with_dicrc(with_dicrc.path);
  Facade reloaded;
  // Loaded while TMPDIR is still good, so this record already has a view when the variable is
  // broken below.
  ASSERT_EQ(Mecab_load(&reloaded.mecab, dict_dir().c_str()), 1);
  const std::string view = reloaded.mecab.view.root;

  // Lies inside a scratch directory but is never created, so making a directory in it fails with
  // "No such file or directory", the reason expected in the message.
  const std::string nowhere = (with_dicrc.path / "missing").string();
  quorlith::testing::StderrCapture printed;  // its file is made while TMPDIR still works
  ScopedEnv tmpdir("TMPDIR", nowhere);
  // A dictionary with its own dicrc needs no file of ours.
  Facade own;
  ASSERT_EQ(Mecab_load(&own.mecab, with_dicrc.path.c_str()), 1);
  EXPECT_EQ(own.mecab.view.root, nullptr);
  // An empty resource file, so that none of the user's is read.
  EXPECT_STREQ(own.mecab.view.rcfile, "/dev/null");
  EXPECT_EQ(own.Analyse("東京都"), kTokyoto);
  // Reloads of a directory reuse the view its first load built.
  for (int i = 0; i < 2; ++i) {
    // The second round shows that a reload which reused the view leaves it fit for the next one.
    // root is compared with a std::string, hence by content and not by address.
    ASSERT_EQ(Mecab_load(&reloaded.mecab, dict_dir().c_str()), 1);
    EXPECT_EQ(reloaded.mecab.view.root, view);
    EXPECT_EQ(reloaded.Analyse("東京都"), kTokyoto);
  }
  // Otherwise the failure says why.
  Facade fresh;
  EXPECT_EQ(Mecab_load(&fresh.mecab, dict_dir().c_str()), 0);
  // The capture spans the three successful loads above as well, so this also proves that they
  // printed nothing. The printed line is view.problem with a prefix and a final full stop.
  EXPECT_EQ(printed.Finish(), "ERROR: Mecab_load() in mecab: Cannot load " + dict_dir() +
                                  ": cannot make a temporary directory in " + nowhere +
                                  ": No such file or directory.\n");
  EXPECT_STREQ(
      fresh.mecab.view.problem,
      ("cannot make a temporary directory in " + nowhere + ": No such file or directory").c_str());
  // The view goes with Mecab_clear.
  Mecab_clear(&reloaded.mecab);
  EXPECT_FALSE(fs::exists(view));
}

TEST(MecabFacade, IgnoresTheUsersResourceFiles) {
  TempDir home;
  // Both entries name paths that do not exist, so a load that took them from this file would fail.
  std::ofstream(home.path / ".mecabrc")
      << "dicdir = /nonexistent\nuserdic = /nonexistent/user.dic\n";
  ScopedEnv home_env("HOME", home.path.string());
  for (bool with_mecabrc_variable : {false, true}) {
    SCOPED_TRACE(with_mecabrc_variable);
    // Set in the second round only and restored at the end of it; the first round tests the file
    // found through HOME alone.
    std::unique_ptr<ScopedEnv> mecabrc;
    if (with_mecabrc_variable) {
      mecabrc = std::make_unique<ScopedEnv>("MECABRC", (home.path / ".mecabrc").string());
    }
    Facade facade;
    std::string printed =
        CaptureStderr([&] { EXPECT_EQ(Mecab_load(&facade.mecab, dict_dir().c_str()), 1); });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(facade.Analyse("東京都"), kTokyoto);
  }
}

TEST(MecabFacade, ReportsDirectoriesItCannotOpen) {
  TempDir empty;
  const std::string missing = (empty.path / "missing").string();
  struct Case {
    std::string dicdir;
    const char* userdic;
    std::string message;
  };
  // The empty name is refused without a message. The next two rows fail on the system directory,
  // one missing and one without dictionary files; the last has a good directory and a missing user
  // dictionary, and its message names both.
  const Case cases[] = {
      {"", nullptr, ""},
      {missing, nullptr, "ERROR: Mecab_load() in mecab: Cannot open " + missing + ".\n"},
      {empty.path.string(), nullptr,
       "ERROR: Mecab_load() in mecab: Cannot open " + empty.path.string() + ".\n"},
      {dict_dir(), "/nonexistent/user.dic",
       "ERROR: Mecab_load_with_userdic() in mecab: Cannot open " + dict_dir() +
           " or /nonexistent/user.dic.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dicdir);
    Facade facade;
    // Each case starts from a working record, so that the checks below can show what a failed load
    // does to it.
    ASSERT_EQ(Mecab_load(&facade.mecab, dict_dir().c_str()), 1);
    int result = -1;
    std::string printed = CaptureStderr(
        [&] { result = Mecab_load_with_userdic(&facade.mecab, c.dicdir.c_str(), c.userdic); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, c.message);
    if (!c.dicdir.empty()) {
      // A failed load drops the earlier dictionary and leaves nothing behind but the view
      // of the directory loaded before, kept for later loads of it.
      EXPECT_EQ(facade.mecab.model, nullptr);
      // The view survives only when the failed load named the directory it was built for: true for
      // the user dictionary row, false for the missing and the empty directory.
      EXPECT_EQ(facade.mecab.view.root != nullptr, c.dicdir == dict_dir());
      EXPECT_EQ(facade.Analyse("東京都"), std::vector<std::string>{"<failed>"});
    }
  }
  EXPECT_TRUE(fs::is_empty(empty.path));
  EXPECT_EQ(Mecab_load(nullptr, dict_dir().c_str()), 0);
}

TEST(MecabFacade, AnalysesOneSentenceAtATime) {
  Facade facade;
  EXPECT_EQ(Mecab_analysis(&facade.mecab, "東京"), 0);  // nothing loaded
  ASSERT_EQ(Mecab_load(&facade.mecab, dict_dir().c_str()), 1);
  // The refusal of a null sentence does not disturb the loaded dictionary; the next line analyses
  // as usual.
  EXPECT_EQ(Mecab_analysis(&facade.mecab, nullptr), 0);
  EXPECT_EQ(facade.Analyse("東京都"), kTokyoto);
  // One morpheme can hold several words: its fields are split by colons, and 2/5:4/5 gives one
  // accent and mora count for each of the two.
  EXPECT_EQ(facade.Analyse("ありがとうございます"),
            std::vector<std::string>{"ありがとうございます,感動詞,*,*,*,*,*,ありがとう:ございます,"
                                     "アリガトウ:ゴザイマス,アリガトー:ゴザイマス’,2/5:4/5,-1"});
  // No morpheme: success without a feature array.
  EXPECT_EQ(Mecab_analysis(&facade.mecab, ""), 1);
  EXPECT_EQ(Mecab_get_feature(&facade.mecab), nullptr);
  EXPECT_EQ(Mecab_get_size(&facade.mecab), 0);
  EXPECT_EQ(Mecab_refresh(&facade.mecab), 1);
  EXPECT_EQ(Mecab_get_feature(&facade.mecab), nullptr);
}

TEST(MecabFacade, LoadsAUserDictionary) {
  TempDir dir;
  const fs::path csv = dir.path / "user.csv";
  const fs::path compiled = dir.path / "user.dic";
  // The two empty columns are the context ids, left for the dictionary compiler to choose, and 1
  // is the word's cost, low enough for the entry to win over the unknown-word reading.
  std::ofstream(csv) << "ｑｕｏｒｌｉｔｈ,,,1,名詞,固有名詞,一般,*,*,*,*,ｑｕｏｒｌｉｔｈ,クオリス,"
                        "クオリス,1/4,*\n";
  {
    // The compiler reads the dictionary through the facade's view, which
    // supplies the dicrc this dictionary lacks.
    Facade system;
    ASSERT_EQ(Mecab_load(&system.mecab, dict_dir().c_str()), 1);
    // Must run inside this block, since the view it reads is removed when system is cleared at the
    // closing brace.
    quorlith::testing::compile_user_dictionary(system.mecab.view.dicdir, csv, compiled);
  }
  Facade facade;
  ASSERT_EQ(Mecab_load_with_userdic(&facade.mecab, dict_dir().c_str(), compiled.c_str()), 1);
  EXPECT_EQ(
      facade.Analyse("ｑｕｏｒｌｉｔｈ"),
      std::vector<std::string>{
          "ｑｕｏｒｌｉｔｈ,名詞,固有名詞,一般,*,*,*,*,ｑｕｏｒｌｉｔｈ,クオリス,クオリス,1/4,*"});
  // A plain load on the same record drops the user dictionary too: the word falls back to its
  // unknown-word features.
  ASSERT_EQ(Mecab_load(&facade.mecab, dict_dir().c_str()), 1);
  EXPECT_EQ(facade.Analyse("ｑｕｏｒｌｉｔｈ"),
            std::vector<std::string>{"ｑｕｏｒｌｉｔｈ,名詞,固有名詞,組織,*,*,*,*"});
}

// Uses a bare record, because Facade would hide the return values: refresh and a repeated clear
// both succeed with nothing loaded.
TEST(MecabFacade, ClearsANeverLoadedRecord) {
  Mecab mecab;
  EXPECT_EQ(Mecab_initialize(&mecab), 1);
  EXPECT_EQ(Mecab_refresh(&mecab), 1);
  EXPECT_EQ(Mecab_clear(&mecab), 1);
  EXPECT_EQ(Mecab_clear(&mecab), 1);
}

}  // namespace
