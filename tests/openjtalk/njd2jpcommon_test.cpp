/*
 * Tests the step from NJD words to JPCommon nodes, the labels made from those nodes, and who owns
 * a node's texts. A feature text becomes a word list, njd2jpcommon maps its part of speech and
 * conjugation through three rule tables, and the nodes are printed and compared as text, with
 * warnings captured from stderr. A record or node is initialised before use and cleared at the
 * end; a refresh empties a record for the next text. Node texts are either copied into a block of
 * the node's own or merely referred to, and the later tests mix the two.
 */
#include "openjtalk/njd2jpcommon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "openjtalk/jpcommon.h"
#include "openjtalk/jpcommon_node.h"
#include "openjtalk/njd2jpcommon_rule.h"
#include "support/njd_words.h"
#include "support/printed_text.h"
#include "support/stderr_capture.h"

namespace {

using quorlith::testing::CaptureStderr;
using quorlith::testing::PrintedText;
using quorlith::testing::WordList;

TEST(NJD2JPCommonRule, TablesHaveTheirRows) {
  // The sizes are asserted first because the rows are then read by index: 72, 57 and 27 are the
  // last rows of tables of 73, 58 and 28.
  ASSERT_EQ(njd2jpcommon_pos_list_size, 73u);
  EXPECT_STREQ(njd2jpcommon_pos_list[0].pos, "その他");
  EXPECT_STREQ(njd2jpcommon_pos_list[0].pos_group1, "間投");
  EXPECT_STREQ(njd2jpcommon_pos_list[11].pos_group1, "読点");
  EXPECT_STREQ(njd2jpcommon_pos_list[24].pos_group1, "副助詞／並立助詞／終助詞");
  EXPECT_STREQ(njd2jpcommon_pos_list[24].result, "助詞-その他");
  EXPECT_STREQ(njd2jpcommon_pos_list[72].pos, "連体詞");
  ASSERT_EQ(njd2jpcommon_ctype_list_size, 58u);
  // The minus sign is written as an escape because it is easily mistaken for other dashes, and a
  // different one would not match the row.
  EXPECT_STREQ(njd2jpcommon_ctype_list[3].input, "サ変・\u2212スル");
  EXPECT_STREQ(njd2jpcommon_ctype_list[3].result, "サ行変格");
  EXPECT_STREQ(njd2jpcommon_ctype_list[57].input, "文語・ル");
  ASSERT_EQ(njd2jpcommon_cform_list_size, 28u);
  EXPECT_STREQ(njd2jpcommon_cform_list[1].input, "ガル接続");
  EXPECT_STREQ(njd2jpcommon_cform_list[1].result, "その他");
  EXPECT_STREQ(njd2jpcommon_cform_list[27].input, "連用形");
}

// Converts a single word and returns its node as printed: pronunciation, part of speech,
// conjugation type and form, accent, chain flag. The warnings are overwritten on each call, so a
// caller can reuse one string.
std::string Convert(const std::string& feature, std::string* warnings) {
  WordList list({feature});
  JPCommon jpcommon;
  JPCommon_initialize(&jpcommon);
  *warnings = CaptureStderr([&] { njd2jpcommon(&jpcommon, list.get()); });
  std::string text = PrintedText([&](FILE* fp) { JPCommon_fprint(&jpcommon, fp); });
  JPCommon_clear(&jpcommon);
  return text;
}

TEST(NJD2JPCommon, ConvertsEveryWord) {
  struct Case {
    std::string feature;
    std::string node;
    std::string warnings;
  };
  // In the 本 row the node takes the pronunciation ボン, not the reading ホン; from 1/2 it keeps the
  // accent 1, and the last field gives chain flag 1. Rows without that field get -1. An unknown
  // part of speech becomes その他 and an unknown conjugation "*", each with a warning; the type's
  // warning comes before the form's.
  const Case cases[] = {
      {"鈴木,名詞,固有名詞,人名,姓,*,*,鈴木,スズキ,スズキ,0/3,C1",
       "スズキ,名詞-固有名詞,*,*,0,-1\n", ""},
      {"本,名詞,接尾,助数詞,*,*,*,本,ホン,ボン,1/2,C3,1", "ボン,接尾辞-名詞的,*,*,1,1\n", ""},
      {"三,名詞,数,*,*,*,*,三,サン,サン,2/2,C3,0", "サン,名詞-数詞,*,*,2,0\n", ""},
      {"．,名詞,接尾,助数詞,*,*,*,．,テン,テン,0/2,*,1", "テン,接尾辞-名詞的,*,*,0,1\n", ""},
      {"か,助詞,副助詞／並立助詞／終助詞,*,*,*,*,か,カ,カ,0/1,*", "カ,助詞-その他,*,*,0,-1\n", ""},
      {"する,動詞,自立,*,*,サ変・\u2212スル,基本形,する,スル,スル,0/2,*",
       "スル,動詞,サ行変格,基本形,0,-1\n", ""},
      {"聞き,動詞,自立,*,*,五段・カ行イ音便,連用形,聞く,キキ,キキ,0/2,*",
       "キキ,動詞,五段,連用形,0,-1\n", ""},
      {"。,記号,句点,*,*,*,*,。,、,、,0/0,*,0", "、,記号,*,*,0,0\n", ""},
      {"鈴木,名詞,固有名詞,人名,*,*,*,鈴木,スズキ,スズキ,0/3,*", "スズキ,その他,*,*,0,-1\n",
       "WARNING: convert_pos() in njd2jpcommon: 名詞 固有名詞 人名 * are not appropriate POS.\n"},
      // Texts that begin as a row's do but end otherwise.
      {"鈴木,名詞,固有名,人名,姓,*,*,鈴木,スズキ,スズキ,0/3,*", "スズキ,その他,*,*,0,-1\n",
       "WARNING: convert_pos() in njd2jpcommon: 名詞 固有名 人名 姓 are not appropriate POS.\n"},
      {"語,名詞,一般,*,*,五段・カ行促音便ユ,連用形ゴ,語,ゴ,ゴ,1/1,*", "ゴ,名詞-普通名詞,*,*,1,-1\n",
       "WARNING: convert_ctype() in njd2jpcommon: 五段・カ行促音便ユ is not appropriate "
       "conjugation "
       "type.\n"
       "WARNING: convert_cform() in njd2jpcommon: 連用形ゴ is not appropriate conjugation form.\n"},
      {"語,名詞,一般,*,*,型,形,語,ゴ,ゴ,1/1,*", "ゴ,名詞-普通名詞,*,*,1,-1\n",
       "WARNING: convert_ctype() in njd2jpcommon: 型 is not appropriate conjugation type.\n"
       "WARNING: convert_cform() in njd2jpcommon: 形 is not appropriate conjugation form.\n"},
  };
  for (const Case& c : cases) {
    std::string warnings;
    EXPECT_EQ(Convert(c.feature, &warnings), c.node) << c.feature;
    EXPECT_EQ(warnings, c.warnings) << c.feature;
  }
}

// Every row of the three tables is found, with its own result; a text one
// byte off finds none.
TEST(NJD2JPCommon, FindsEveryRowOfTheTables) {
  std::vector<std::string> features, expected;
  // Fills the two lists in step, so that a feature and its expected node share an index. The word,
  // reading and accent are constant, which leaves the table row as the only difference.
  auto add = [&](const std::string& pos4, const std::string& ctype, const std::string& cform,
                 const std::string& node) {
    features.push_back("語," + pos4 + "," + ctype + "," + cform + ",語,ゴ,ゴ,1/1,*");
    expected.push_back("ゴ," + node + ",1,-1\n");
  };
  for (size_t i = 0; i < njd2jpcommon_pos_list_size; i++) {
    const NJD2JPCommonPosRule& r = njd2jpcommon_pos_list[i];
    add(std::string(r.pos) + "," + r.pos_group1 + "," + r.pos_group2 + "," + r.pos_group3, "*", "*",
        std::string(r.result) + ",*,*");
  }
  // Tests the conjugation forms along with the types. With 58 types and 28 forms the index wraps
  // at 28 and 56, so each form is used at least twice.
  for (size_t i = 0; i < njd2jpcommon_ctype_list_size; i++)
    add("名詞,一般,*,*", njd2jpcommon_ctype_list[i].input,
        njd2jpcommon_cform_list[i % njd2jpcommon_cform_list_size].input,
        std::string("名詞-普通名詞,") + njd2jpcommon_ctype_list[i].result + "," +
            njd2jpcommon_cform_list[i % njd2jpcommon_cform_list_size].result);
  for (const std::string& text : features) {
    std::string warnings;
    // The index follows from the element's address, which works because features is not changed
    // during the loop.
    const size_t at = &text - features.data();
    EXPECT_EQ(Convert(text, &warnings), expected[at]) << text;
    EXPECT_EQ(warnings, "") << text;
  }
  std::string warnings;
  // One field is altered in each text, by an extra byte or a lost character, so a lookup that
  // compared only beginnings or skipped a field would find a row here.
  for (const char* off : {"名詞,一般,*,**", "名詞,一,*,*", "名,一般,*,*", "名詞,一般,**,*"}) {
    EXPECT_EQ(Convert(std::string("語,") + off + ",*,*,語,ゴ,ゴ,1/1,*", &warnings),
              "ゴ,その他,*,*,1,-1\n")
        << off;
    EXPECT_NE(warnings.find("convert_pos()"), std::string::npos) << off;
  }
}

TEST(JPCommon, MakesLabelsFromItsNodes) {
  WordList list({"東京,名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,4/4,C2",
                 "、,記号,読点,*,*,*,*,、,、,、,0/0,*,0"});
  JPCommon jpcommon;
  JPCommon_initialize(&jpcommon);
  // Before any label is made the size is 0 and the array null; a refresh brings the record back to
  // this state.
  EXPECT_EQ(JPCommon_get_label_size(&jpcommon), 0);
  EXPECT_EQ(JPCommon_get_label_feature(&jpcommon), nullptr);
  njd2jpcommon(&jpcommon, list.get());
  JPCommon_make_label(&jpcommon);
  ASSERT_EQ(JPCommon_get_label_size(&jpcommon), 8);  // sil t o o ky o o sil
  // The last label: the current sound follows the minus, the two before it stand on its left, and
  // xx marks a neighbour that does not exist. The comma at the end of the text adds no sound of
  // its own.
  EXPECT_EQ(std::string(JPCommon_get_label_feature(&jpcommon)[7]).substr(0, 13), "o^o-sil+xx=xx");
  JPCommon_make_label(&jpcommon);  // rebuilt, not appended
  EXPECT_EQ(JPCommon_get_label_size(&jpcommon), 8);
  JPCommon_refresh(&jpcommon);
  EXPECT_EQ(jpcommon.head, nullptr);
  EXPECT_EQ(JPCommon_get_label_feature(&jpcommon), nullptr);
  JPCommon_clear(&jpcommon);
}

// The four texts share one block: setting one, copying and setting all again
// replace them without freeing into the block.
TEST(JPCommonNode, TextsSetTogetherCanBeReplaced) {
  JPCommonNode node;
  JPCommonNode_initialize(&node);
  // The third text is null and the fourth empty, and the node keeps them apart: the null field
  // stays null and its getter answers "*", while the empty text remains empty.
  JPCommonNode_set_texts(&node, "トーキョー", "名詞-固有名詞", nullptr, "");
  EXPECT_STREQ(JPCommonNode_get_pron(&node), "トーキョー");
  EXPECT_STREQ(JPCommonNode_get_ctype(&node), "*");
  EXPECT_EQ(node.ctype, nullptr);
  EXPECT_STREQ(node.cform, "");
  // Skips the three bytes of ト. The source lies within the text being replaced, so the setter must
  // copy it before it lets the old one go.
  JPCommonNode_set_pron(&node, node.pron + 3);
  EXPECT_STREQ(JPCommonNode_get_pron(&node), "ーキョー");

  JPCommonNode copy;
  JPCommonNode_initialize(&copy);
  JPCommonNode_copy(&copy, &node);
  // Swaps pronunciation and part of speech and uses the latter twice, so no source text may be
  // overwritten or freed before all four are copied. The earlier copy is printed below to show
  // that it has texts of its own.
  JPCommonNode_set_texts(&node, node.pos, node.pron, "五段", node.pos);  // from its own texts
  EXPECT_EQ(PrintedText([&](FILE* fp) { JPCommonNode_fprint(&node, fp); }),
            "名詞-固有名詞,ーキョー,五段,名詞-固有名詞,0,-1\n");
  EXPECT_EQ(PrintedText([&](FILE* fp) { JPCommonNode_fprint(&copy, fp); }),
            "ーキョー,名詞-固有名詞,*,,0,-1\n");
  JPCommonNode_set_texts(&node, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(JPCommonNode_get_pos(&node), "*");
  JPCommonNode_clear(&copy);
  JPCommonNode_clear(&node);
  EXPECT_EQ(node.texts, nullptr);
}

// Referred texts are not freed; a text set afterwards is a copy of the node's own.
TEST(JPCommonNode, ReferredTextsAreKeptAsTheyAre) {
  // Static, so it outlives both nodes. A copy would have another address, which is why the checks
  // on pos compare pointers.
  static const char kPos[] = "名詞-普通名詞";
  JPCommonNode node;
  JPCommonNode_initialize(&node);
  // Gives the node a block of its own first, so that referring has something to release; texts is
  // null afterwards.
  JPCommonNode_set_texts(&node, "カ", "動詞", "五段", "基本形");
  JPCommonNode_refer_texts(&node, "キ", kPos, nullptr, "*");
  EXPECT_EQ(node.pos, kPos);
  EXPECT_EQ(node.texts, nullptr);
  EXPECT_EQ(PrintedText([&](FILE* fp) { JPCommonNode_fprint(&node, fp); }),
            "キ,名詞-普通名詞,*,*,0,-1\n");
  JPCommonNode_set_ctype(&node, "一段");
  // The source is the node's own referred text. The node now holds copied and referred texts side
  // by side, and clearing it must free only the copies.
  JPCommonNode_set_pron(&node, node.pron);
  EXPECT_NE(node.pron, nullptr);
  EXPECT_EQ(PrintedText([&](FILE* fp) { JPCommonNode_fprint(&node, fp); }),
            "キ,名詞-普通名詞,一段,*,0,-1\n");
  JPCommonNode_clear(&node);
  EXPECT_EQ(node.pos, nullptr);

  JPCommonNode fresh;
  // Sets up a node that was not initialised before, so it must not read or free anything already
  // there. The null form prints as "*".
  JPCommonNode_initialize_referring(&fresh, "ク", kPos, "五段", nullptr);
  EXPECT_EQ(fresh.pos, kPos);
  EXPECT_EQ(PrintedText([&](FILE* fp) { JPCommonNode_fprint(&fresh, fp); }),
            "ク,名詞-普通名詞,五段,*,0,-1\n");
  JPCommonNode_set_cform(&fresh, "基本形");
  JPCommonNode_clear(&fresh);
}

// Nodes of the record's own storage and a malloc'ed node pushed from outside,
// over several texts; each refresh leaves no node and no lines.
TEST(JPCommon, RefreshedForEveryText) {
  JPCommon jpcommon;
  JPCommon_initialize(&jpcommon);
  for (int round = 0; round < 3; round++) {
    std::string pron;
    // The rounds use 1, 3001 and 6001 characters of three bytes each, so the later texts need far
    // more storage than the first.
    for (int i = 0; i < 3000 * round + 1; i++) pron += "カ";  // more than a chunk from round 1
    JPCommonNode* own = JPCommon_new_node(&jpcommon, pron.c_str(), "名詞-普通名詞", "*", "*");
    ASSERT_NE(own, nullptr);
    JPCommonNode_set_acc(own, 1);
    JPCommon_push(&jpcommon, own);
    // Handed over with JPCommon_push: the test does not free it, and the record lets go of it in
    // the refresh along with its own node.
    auto* pushed = static_cast<JPCommonNode*>(std::malloc(sizeof(JPCommonNode)));
    ASSERT_NE(pushed, nullptr);
    JPCommonNode_initialize(pushed);
    JPCommonNode_set_texts(pushed, "キ", "動詞", "五段", "基本形");
    JPCommon_push(&jpcommon, pushed);
    // Had the node borrowed the buffer, its pronunciation would now be empty, and both the label
    // count and the printed text below would be wrong.
    pron[0] = '\0';  // the node keeps its own copy
    JPCommon_make_label(&jpcommon);
    // Each カ gives two sounds, キ two more, and a silence stands at either end: 6 labels in round
    // 0, 6006 in round 1 and 12006 in round 2.
    EXPECT_EQ(JPCommon_get_label_size(&jpcommon), 2 * (3000 * round + 1) + 2 + 2) << round;
    EXPECT_EQ(PrintedText([&](FILE* fp) { JPCommon_fprint(&jpcommon, fp); }).substr(0, 3), "カ")
        << round;
    JPCommon_refresh(&jpcommon);
    EXPECT_EQ(jpcommon.head, nullptr);
    EXPECT_EQ(JPCommon_get_label_size(&jpcommon), 0);
    EXPECT_EQ(JPCommon_get_label_feature(&jpcommon), nullptr);
  }
  JPCommon_clear(&jpcommon);
}

}  // namespace
