// The word list read straight from MeCab's morphemes against the one mecab2njd
// makes of the feature texts: both roads give the same nodes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "openjtalk/mecab.h"
#include "openjtalk/mecab_library.h"
#include "openjtalk/njd.h"
#include "openjtalk/text2mecab.h"
#include "support/njd_words.h"
#include "support/paths.h"
#include "support/stderr_capture.h"
#include "support/test_files.h"
#include "support/user_dictionary_compile.h"

namespace {

namespace fs = std::filesystem;
using quorlith::testing::CaptureStderr;
using quorlith::testing::dict_dir;
using quorlith::testing::source_dir;

// Every field of every node, a null text shown apart from "*".
std::string Dump(const NJD* njd) {
  std::string out;
  // The bar after each text keeps neighbours apart: "ab" and "" print as ab||, "a" and "b" as
  // a|b|.
  auto text = [&](const char* s) {
    out += s != nullptr ? s : "<null>";
    out += '|';
  };
  for (const NJDNode* node = njd->head; node != nullptr; node = node->next) {
    for (const char* s :
         {node->string, node->pos, node->pos_group1, node->pos_group2, node->pos_group3,
          node->ctype, node->cform, node->orig, node->read, node->pron, node->chain_rule}) {
      text(s);
    }
    out += std::to_string(node->acc) + "/" + std::to_string(node->mora_size) + "|" +
           std::to_string(node->chain_flag) + "\n";
  }
  return out;
}

using List = quorlith::testing::WordList;

// The feature is borrowed, so strings passed in with c_str() must outlive the list. The surface is
// owned and carries its length, which the direct road needs because it gets no joined text.
struct Morpheme {
  std::string surface;
  const char* feature;  // may be null
};

// The nodes of the morphemes through the feature texts, and their warnings.
std::string ThroughFeatures(NJD* njd, const std::vector<Morpheme>& morphemes) {
  std::vector<std::string> texts;
  for (const Morpheme& m : morphemes) {
    // Joins surface and feature as the facade's feature array does; a null feature leaves the
    // surface and a bare comma, such as "a,".
    texts.push_back(m.surface + "," + (m.feature != nullptr ? m.feature : ""));
  }
  std::vector<char*> features;
  // Pointers are taken only once texts is complete: a growing vector moves its strings, and a
  // short string's characters move with it.
  for (std::string& t : texts) features.push_back(t.data());
  return CaptureStderr([&] { mecab2njd(njd, features.data(), static_cast<int>(features.size())); });
}

// Pushes each morpheme with its surface and feature kept apart, and returns the warnings for
// comparison with ThroughFeatures. A failed ASSERT leaves only the lambda, so the caller goes on
// and compares the nodes made so far.
std::string Straight(NJD* njd, const std::vector<Morpheme>& morphemes) {
  return CaptureStderr([&] {
    for (const Morpheme& m : morphemes) {
      ASSERT_EQ(NJD_push_morpheme(njd, m.surface.data(), m.surface.size(), m.feature), 1);
    }
  });
}

TEST(MecabNjd, MorphemesMakeTheNodesOfTheirFeatureTexts) {
  const std::string long_pron(1100, 'x');
  const std::string near_limit(987, 'y');  // the joined text just fits a field
  const std::string long_feature = "名詞,一般,*,*,*,*,x,x," + long_pron + ",1/2,*";
  const std::string limit_feature = "名詞,一般,*,*,*,*,a,a," + near_limit + ",1/2,*,0";
  const std::string over_feature = "名詞,一般,*,*,*,*,a,a," + near_limit + "z,1/2,*,0";
  // Checks that the constant 987 still hits the limit: 26 bytes before the y's, 987 of them and 8
  // after make 1021, and the surface "y" with its comma adds 2. The variant with the extra z comes
  // to 1024.
  ASSERT_EQ(limit_feature.size() + 2, 1023u);
  // Each row is one word list, pushed in order into the same lists. The rows cover null features,
  // empty surfaces, missing and empty fields, malformed numbers, entries of several words, and
  // texts just within and beyond the length limit.
  const std::vector<std::vector<Morpheme>> cases = {
      {{"東京", "名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,0/4,C2,1"},
       {"に", "助詞,格助詞,一般,*,*,*,に,ニ,ニ,0/1,名詞%F1,0"}},
      {{"a,b", "名詞,*,*,*,*,*,a,エー,エー,1/2,*"}},  // a comma in the surface shifts the fields
      {{"a", nullptr}, {"", "名詞,*,*,*,*,*,*,*,*,*/*,*"}, {"", nullptr}},
      {{"b", "名詞,*,*,*,*,*"}},  // fields missing
      {{"c", "名詞,,,,,,,,,,,,"}},
      {{"d", "名詞,*,*,*,*,*,d,ディー,ディー,1/x,*,-3"}},                   // warnings
      {{"十二", "名詞,数,*,*,*,*,十:二,ジュウ:ニ,ジュー:ニ,1/2:1/1,*,1"}},  // several words
      {{"六本木", "名詞,*,*,*,*,*,六:本木,ロク:ホンギ,ロク:ホンギ,2/2:0/3:1/1,*"}},
      {{"x", long_feature.c_str()}, {"y", limit_feature.c_str()}, {"z", over_feature.c_str()}},
  };
  for (const auto& morphemes : cases) {
    SCOPED_TRACE(morphemes.front().surface);
    List features, straight;
    const std::string warnings = ThroughFeatures(features.get(), morphemes);
    // Whole texts are compared, so the warnings must agree in wording, number and order as well as
    // in kind.
    EXPECT_EQ(Straight(straight.get(), morphemes), warnings);
    EXPECT_EQ(Dump(straight.get()), Dump(features.get()));
    // Again into nodes kept from the first round.
    NJD_refresh(features.get());
    NJD_refresh(straight.get());
    // Reversed, so that in rows of several morphemes a reused node gets another word than before;
    // a field left over from the first round would then show in the dump.
    ThroughFeatures(features.get(), {morphemes.rbegin(), morphemes.rend()});
    Straight(straight.get(), {morphemes.rbegin(), morphemes.rend()});
    EXPECT_EQ(Dump(straight.get()), Dump(features.get()));
  }
}

// A system dictionary with, when compiled, a user dictionary of a few words.
class Analyser {
 public:
  // An empty path selects the plain load. A failure is only recorded, so a test must check
  // loaded() before it analyses; the destructor clears the record in either case.
  explicit Analyser(const std::string& userdic = "") {
    Mecab_initialize(&mecab_);
    loaded_ = userdic.empty()
                  ? Mecab_load(&mecab_, dict_dir().c_str()) == 1
                  : Mecab_load_with_userdic(&mecab_, dict_dir().c_str(), userdic.c_str()) == 1;
  }
  ~Analyser() { Mecab_clear(&mecab_); }
  Analyser(const Analyser&) = delete;
  Analyser& operator=(const Analyser&) = delete;
  bool loaded() const { return loaded_; }
  Mecab* mecab() { return &mecab_; }

 private:
  Mecab mecab_;
  bool loaded_ = false;
};

// Compares the roads over the texts, each normalised first; both lists keep
// their nodes from text to text, as an analyzer does.
void ExpectSameRoads(Mecab* mecab, const std::vector<std::string>& texts) {
  List features, straight;
  int morphemes_seen = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // Leaves room for the text to grow when normalised: an ASCII letter is one byte and its
    // full-width form three. Ten bytes get a buffer of 104, and the empty text still gets 64.
    std::vector<char> buffer(text.size() * 4 + 64);
    CaptureStderr([&] { text2mecab(buffer.data(), buffer.size(), text.c_str()); });
    NJD_refresh(features.get());
    NJD_refresh(straight.get());
    std::string old_warnings = CaptureStderr([&] {
      ASSERT_EQ(Mecab_analysis(mecab, buffer.data()), 1);
      // A text without morphemes is analysed with success but has no feature array, so there is
      // nothing to convert and the list stays empty.
      if (Mecab_get_feature(mecab) != nullptr) {
        mecab2njd(features.get(), Mecab_get_feature(mecab), Mecab_get_size(mecab));
      }
    });
    // Read before the second analysis, which resets the size to 0.
    const int size = Mecab_get_size(mecab);
    // A value no analysis can report, so a call that failed to store its count would be noticed.
    int morphemes = -1;
    std::string new_warnings = CaptureStderr([&] {
      ASSERT_EQ(Mecab_analysis_to_njd(mecab, buffer.data(), straight.get(), &morphemes), 1);
    });
    EXPECT_EQ(morphemes, size);
    EXPECT_EQ(Mecab_get_feature(mecab), nullptr);  // no feature array on this road
    EXPECT_EQ(Mecab_get_size(mecab), 0);
    EXPECT_EQ(new_warnings, old_warnings);
    EXPECT_EQ(Dump(straight.get()), Dump(features.get()));
    morphemes_seen += morphemes;
  }
  // Guards against an empty success: if no text gave a morpheme, every comparison above would hold
  // between two empty lists.
  EXPECT_GT(morphemes_seen, 0);
}

// Fixed texts for particular scripts and symbols come first, then one text per line of the
// sentence file, then each seed file as one text. Directory order is unspecified, but the two
// roads are compared on the same text, so the order does not matter to the check.
std::vector<std::string> Corpus() {
  std::vector<std::string> texts = {
      "",
      "\t",
      "東京都に住んでいます。",
      "ｑｕｏｒｌｉｔｈとquorlithは未知語です",  // unknown words
      "「！？」、…・（）＠＃＄％＆＊＋＝〜",     // symbols
      "1,234円、3.14、12:30に1/2を",             // digits and commas
      "ｱｲｳｴｵ、ＡＢＣ、αβγ、Ωμ、한국어、😀",       // other scripts
      "閣議で駅ビルの金融政策を話した",          // the user dictionary's words
      "きゃりーぱみゅぱみゅ　と　ヴァイオリン　ー　ゝゞ",
  };
  std::ifstream sentences(source_dir() + "/bench/data/sentences.txt");
  for (std::string line; std::getline(sentences, line);) texts.push_back(line);
  for (const auto& entry : fs::directory_iterator(source_dir() + "/tests/fuzz/seeds/frontend")) {
    // Read as raw bytes, line breaks included. ExpectSameRoads passes the text on as a C string,
    // so a seed that holds a zero byte counts only up to it.
    std::ifstream in(entry.path(), std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return texts;
}

TEST(MecabNjd, SentencesMakeTheSameNodesOnBothRoads) {
  Analyser analyser;
  ASSERT_TRUE(analyser.loaded()) << "dictionary " << dict_dir();
  ExpectSameRoads(analyser.mecab(), Corpus());
}

TEST(MecabNjd, UserDictionaryWordsMakeTheSameNodesOnBothRoads) {
  quorlith::testing::TempDir dir;
  const std::string csv = dir.file("user.csv");
  const std::string compiled = dir.file("user.dic");
  // The corpus holds a sentence made of the first three words and one with the fourth, so the
  // comparison does reach entries of the user dictionary.
  std::ofstream(csv) << "閣議,,,1,名詞,一般,*,*,*,*,閣議,カクギ,カクギ,1/3,*\n"
                        "駅ビル,,,1,名詞,一般,*,*,*,*,駅ビル,エキビル,エキビル,0/4,*\n"
                        "金融政策,,,1,名詞,一般,*,*,*,*,金融政策,キンユウセイサク,"
                        "キンユーセイサク,5/7,*\n"
                        "ｑｕｏｒｌｉｔｈ,,,1,名詞,固有名詞,一般,*,*,*,ｑｕｏｒｌｉｔｈ,"
                        "クオリス,クオリス,1/4,*\n";
  {
    // The compiler reads the dictionary through the facade's view.
    Analyser system;
    ASSERT_TRUE(system.loaded());
    // The compiled file is complete before system is cleared and its view removed; the analyser
    // below builds a view of its own.
    quorlith::testing::compile_user_dictionary(system.mecab()->view.dicdir, csv, compiled);
  }
  Analyser analyser(compiled);
  ASSERT_TRUE(analyser.loaded());
  ExpectSameRoads(analyser.mecab(), Corpus());
}

TEST(MecabNjd, StraightRoadRefusesWhatMecabAnalysisRefuses) {
  // A bare record, as Analyser loads a dictionary in its constructor.
  Mecab unloaded;
  Mecab_initialize(&unloaded);
  List list;
  int morphemes = -1;
  EXPECT_EQ(Mecab_analysis_to_njd(&unloaded, "東京", list.get(), &morphemes), 0);
  // A refused call still stores a count, 0, in place of the -1 set above.
  EXPECT_EQ(morphemes, 0);
  Mecab_clear(&unloaded);
  Analyser analyser;
  ASSERT_TRUE(analyser.loaded());
  EXPECT_EQ(Mecab_analysis_to_njd(analyser.mecab(), nullptr, list.get(), &morphemes), 0);
  EXPECT_EQ(Mecab_analysis_to_njd(analyser.mecab(), "東京", nullptr, &morphemes), 0);
  // None of the three refusals pushed a node, so the list is still empty for the successful call
  // below.
  EXPECT_EQ(list.get()->head, nullptr);
  // A feature array of an earlier analysis is dropped.
  ASSERT_EQ(Mecab_analysis(analyser.mecab(), "東京"), 1);
  ASSERT_NE(Mecab_get_feature(analyser.mecab()), nullptr);
  // The count is optional: a null pointer is accepted here, while a null sentence or list is
  // refused.
  EXPECT_EQ(Mecab_analysis_to_njd(analyser.mecab(), "東京", list.get(), nullptr), 1);
  EXPECT_EQ(Mecab_get_feature(analyser.mecab()), nullptr);
  EXPECT_EQ(NJD_get_size(list.get()), 1);
}

}  // namespace
