// The labels and accent phrases of the benchmark sentences and the front-end fuzz
// seeds, compared with a stored expected output. Any change to the front end that
// alters a byte of them fails here.
//
// QL_UPDATE_GOLDEN=1 rewrites the stored file instead of comparing (only for a
// change that is meant to alter the output).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/talk/audio_query_json.h"
#include "engine/talk/text_analysis.h"
#include "json/writer.h"
#include "support/paths.h"

namespace quorlith {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> inputs() {
  std::vector<std::string> texts;
  std::ifstream sentences(testing::source_dir() + "/bench/data/sentences.txt");
  for (std::string line; std::getline(sentences, line);) {
    if (!line.empty()) texts.push_back(line);
  }
  std::vector<std::filesystem::path> seeds;
  for (const auto& entry :
       std::filesystem::directory_iterator(testing::source_dir() + "/tests/fuzz/seeds/frontend")) {
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  }
  std::sort(seeds.begin(), seeds.end());
  for (const auto& seed : seeds) {
    std::string text = read_file(seed);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    texts.push_back(text);
  }
  return texts;
}

// One block per input: the input, its label lines, its phrases as JSON.
std::string analysis_record(const OpenJtalk& analyzer, const std::string& text) {
  std::string out = "input: ";
  json::append_string_literal(&out, text);
  out += '\n';
  auto labels = analyzer.text_to_full_context_labels(text);
  if (!labels) {
    out += "labels failed\n";
  } else {
    for (const auto& line : *labels) out += line + '\n';
  }
  auto phrases = text_to_accent_phrases(analyzer, text);
  if (!phrases) {
    out += "phrases failed: " + phrases.error().debug() + '\n';
  } else {
    json::Writer w;
    w.begin_array();
    for (const auto& phrase : *phrases) write_accent_phrase(w, phrase);
    w.end_array();
    out += "phrases: " + w.text() + '\n';
  }
  return out;
}

TEST(AnalysisGolden, LabelsAndPhrasesUnchanged) {
  auto analyzer = OpenJtalk::create(testing::dict_dir());
  ASSERT_TRUE(analyzer);
  const auto texts = inputs();
  ASSERT_GE(texts.size(), 200u);
  std::string actual;
  for (const auto& text : texts) actual += analysis_record(*analyzer, text);

  const auto path =
      std::filesystem::path(testing::source_dir()) / "tests/engine/talk/data/analysis_expected.txt";
  const char* update = std::getenv("QL_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    GTEST_SKIP() << "rewrote " << path;
  }
  const std::string expected = read_file(path);
  ASSERT_FALSE(expected.empty()) << "missing " << path;
  if (actual == expected) return;
  // Name the first differing input instead of printing megabytes.
  std::istringstream a(actual), e(expected);
  std::string la, le, last_input;
  for (int line = 1;; ++line) {
    bool more_a = static_cast<bool>(std::getline(a, la));
    bool more_e = static_cast<bool>(std::getline(e, le));
    if (more_a && la.rfind("input: ", 0) == 0) last_input = la;
    if (!more_a && !more_e) break;
    if (la != le || more_a != more_e) {
      FAIL() << "line " << line << " (" << last_input << ")\n expected: " << le
             << "\n   actual: " << la;
    }
  }
}

}  // namespace
}  // namespace quorlith
