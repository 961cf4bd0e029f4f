/*
 * Runs the real dictionary compiler program on small CSV texts and checks the outcome, the fault
 * text, the files left behind and anything printed to standard output. Most tests first make a
 * PrivateTmp, so leftover temporary files can be counted, then call compile, which writes the CSV,
 * captures output during the run and, on success, loads the result into Mecab to analyse a
 * sentence. The last test checks only how the program's path is chosen. TMPDIR and descriptor 1
 * belong to the whole process, so these tests must not run side by side on threads.
 */
#include "open_jtalk/mecab/dict_compiler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/talk/user_dict/user_dict_csv.h"
#include "open_jtalk/mecab/temp_file.h"
#include "openjtalk/mecab.h"
#include "support/paths.h"

namespace quorlith {
namespace {

namespace fs = std::filesystem;

std::string compiler() {
  return testing::binary_dir() + "/src/" + kDictCompilerProgram;
}

// A private temporary directory, made the process's TMPDIR while it lives.
struct PrivateTmp {
  fs::path path;
  std::string old;
  // Tells an unset TMPDIR from an empty one, so that the destructor restores exactly what was
  // there.
  bool had_old = false;
  PrivateTmp() {
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable string. It is
    // built before TMPDIR changes, which places the directory under the previous temporary
    // directory.
    std::string pattern = (fs::temp_directory_path() / "ql-compile-test-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    // The value is copied because the setenv call below may invalidate the pointer from getenv.
    if (const char* value = std::getenv("TMPDIR")) {
      had_old = true;
      old = value;
    }
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~PrivateTmp() {
    if (had_old) {
      ::setenv("TMPDIR", old.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    fs::remove_all(path);
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), {}));
  }
};

// Collects what is written to file descriptor 1 while it lives.
class StdoutCapture {
 public:
  StdoutCapture() {
    // Text already buffered belongs to the real standard output and must leave before the
    // descriptor is switched.
    std::fflush(stdout);
    char name[] = "/tmp/ql-stdout-XXXXXX";
    // The file is unlinked as soon as it is open; the descriptor keeps it usable, and nothing
    // remains on disk once it is closed.
    fd_ = ::mkstemp(name);
    ::unlink(name);
    saved_ = ::dup(1);
    ::dup2(fd_, 1);
  }
  // Must be called exactly once: it is what puts the real standard output back and closes both
  // descriptors. The flush comes first so that buffered text still lands in the file.
  std::string finish() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    std::string text;
    char buffer[4096];
    ::lseek(fd_, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(fd_);
    return text;
  }

 private:
  int fd_ = -1, saved_ = -1;
};

struct Compiled {
  CompileResult result;
  std::string stdout_text;
  std::vector<std::string> features;  // analysis of `sentence` with the output, if loaded
  bool loaded = false;
};

Compiled compile(const std::string& csv, const char* sentence, const std::string& program) {
  Compiled out{{CompileOutcome::NotStarted, nullptr}, {}, {}, false};
  auto source = TempFile::create("ql-test-", ".csv");
  auto output = TempFile::create("ql-test-", ".dic");
  EXPECT_TRUE(source && output);
  EXPECT_TRUE(source->write(csv));
  // Capturing at the descriptor level also catches what a child process prints, which swapping a
  // C++ stream would miss.
  StdoutCapture capture;
  out.result = compile_user_dict(program, testing::dict_dir(), source->path(), output->path());
  out.stdout_text = capture.finish();
  if (out.result.outcome != CompileOutcome::Compiled) return out;
  Mecab mecab;
  Mecab_initialize(&mecab);
  out.loaded =
      Mecab_load_with_userdic(&mecab, testing::dict_dir().c_str(), output->path().c_str()) == 1;
  if (out.loaded && Mecab_analysis(&mecab, sentence) == 1) {
    for (int i = 0; i < Mecab_get_size(&mecab); ++i) {
      // Each feature is copied into a string, so the results stay valid after Mecab_clear.
      out.features.emplace_back(Mecab_get_feature(&mecab)[i]);
    }
  }
  Mecab_clear(&mecab);
  return out;
}

// A MeCab CSV line: the surface form, the left and right context ids, the cost, then the features.
// Analysis gives back the surface and features without the three numbers.
constexpr const char* kWord =
    "ｑｕｏｒｌｉｔｈ,1348,1348,-988,名詞,固有名詞,一般,*,*,*,*,クオリス,クオリス,2/4,*";

TEST(DictCompiler, CompiledWordIsLookedUp) {
  PrivateTmp tmp;
  Compiled c = compile(kWord, "ｑｕｏｒｌｉｔｈ", compiler());
  // The message after << is evaluated only when the assertion fails, so a success without a cause
  // is not dereferenced.
  ASSERT_EQ(c.result.outcome, CompileOutcome::Compiled) << c.result.cause->message();
  EXPECT_EQ(c.stdout_text, "");
  ASSERT_TRUE(c.loaded);
  EXPECT_EQ(c.features, std::vector<std::string>{"ｑｕｏｒｌｉｔｈ,名詞,固有名詞,一般,*,*,*,*,"
                                                 "クオリス,クオリス,2/4,*"});
  EXPECT_EQ(tmp.entries(), 0u);  // the two files above and the compiler's view are gone
}

TEST(DictCompiler, ThousandsOfWords) {
  PrivateTmp tmp;
  std::string csv;
  for (int i = 0; i < 5000; ++i) {
    // Newlines go between lines only, so the last word ends the text without one.
    if (i > 0) csv += '\n';
    csv += "ｗ" + std::to_string(i) + ",1345,1345,5746,名詞,一般,*,*,*,*,*,ア,ア,0/1,*";
  }
  Compiled c = compile(csv, "ｗ4999", compiler());
  ASSERT_EQ(c.result.outcome, CompileOutcome::Compiled);
  EXPECT_EQ(c.stdout_text, "");
  ASSERT_FALSE(c.features.empty());
  // The shorter words ｗ4, ｗ49 and ｗ499 are in the dictionary too, so the first feature must come
  // from the full match.
  EXPECT_EQ(c.features[0].substr(0, c.features[0].find(',')), "ｗ4999");
}

// The longest line the user dictionary lets through still compiles.
TEST(DictCompiler, TakesALineOfTheLongestLength) {
  PrivateTmp tmp;
  std::string line = kWord;
  // Padding the front of the surface form brings the line to exactly the limit. The limit must be
  // at least the length of kWord, or the unsigned subtraction would wrap.
  line.insert(0, kMaxMecabCsvLineBytes - line.size(), 'x');
  Compiled c = compile(line, "ｑｕｏｒｌｉｔｈ", compiler());
  ASSERT_EQ(c.result.outcome, CompileOutcome::Compiled) << c.result.cause->message();
  EXPECT_TRUE(c.loaded);
}

TEST(DictCompiler, BadInputFailsWithoutEndingTheProcess) {
  PrivateTmp tmp;
  // The first letter is full-width and takes three bytes in UTF-8, so the newline falls right
  // after it and leaves a first line with no fields. The other two inputs have an empty surface
  // form and too few fields.
  const std::string broken_line = std::string(kWord).replace(3, 0, "\n");
  for (const std::string& csv :
       {broken_line, std::string(",1,1,1,a,b,c,d,*,*,*,ア,ア,0/1,*"), std::string("a,b")}) {
    Compiled c = compile(csv, "ａ", compiler());
    EXPECT_EQ(c.result.outcome, CompileOutcome::Failed) << csv;
    ASSERT_TRUE(c.result.cause);
    EXPECT_NE(c.result.cause->message().find("`" + compiler() + "` "), std::string::npos);
    EXPECT_EQ(c.stdout_text, "");
  }
  EXPECT_EQ(tmp.entries(), 0u);

  // A program that cannot be started is a separate outcome from one that runs and fails, and its
  // cause carries the system error as its source.
  Compiled missing = compile(kWord, "ａ", compiler() + "-missing");
  EXPECT_EQ(missing.result.outcome, CompileOutcome::NotStarted);
  EXPECT_EQ(missing.result.cause->message(), "failed to start `" + compiler() + "-missing`");
  EXPECT_EQ(missing.result.cause->source()->message(), "No such file or directory (os error 2)");
}

TEST(DictCompiler, ProgramLocation) {
  // An explicit path wins and is returned unchanged, then the environment variable, then the
  // program's own directory.
  EXPECT_EQ(dict_compiler_path("/x/y"), "/x/y");
  const char* old = std::getenv(kDictCompilerEnv);
  // Copied before setenv replaces the value; afterwards the old pointer is only tested for null.
  const std::string saved = old ? old : "";
  ::setenv(kDictCompilerEnv, "/from/env", 1);
  EXPECT_EQ(dict_compiler_path(), "/from/env");
  ::unsetenv(kDictCompilerEnv);
  // Beside the program holding the core: here the test program.
  const std::string self = fs::canonical("/proc/self/exe").parent_path().string();
  EXPECT_EQ(dict_compiler_path(), self + "/" + kDictCompilerProgram);
  if (old) ::setenv(kDictCompilerEnv, saved.c_str(), 1);
}

}  // namespace
}  // namespace quorlith
