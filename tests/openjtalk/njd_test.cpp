/*
 * Exercises NJD nodes and lists, from reading a feature text to printing it again. Most tests load
 * features through WordList or build nodes by hand, change them, and compare the printed lines and
 * captured warnings. Texts may lie in a block shared by a node's fields or in allocations of their
 * own, so several tests overwrite, append and copy fields, even from their own contents, and then
 * reload the node. List tests follow the links in both directions and check that head, tail and
 * size agree after insertion, removal and refresh.
 */
#include "openjtalk/njd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "openjtalk/njd_node.h"
#include "support/njd_words.h"
#include "support/printed_text.h"
#include "support/stderr_capture.h"

namespace {

using quorlith::testing::CaptureStderr;
using quorlith::testing::PrintedText;
using quorlith::testing::WordList;

// Loads one analyser feature text the way mecab2njd does; returns the warnings.
std::string LoadFeature(WordList& list, const std::string& feature) {
  return CaptureStderr([&] { list.Add(feature); });
}

std::string Print(const NJD* njd) {
  return PrintedText([&](FILE* fp) { NJD_fprint(njd, fp); });
}

NJDNode* NewNode(const char* string, const char* pron) {
  // Allocated with malloc to match the free that ends a node's life. A node that never joins a
  // list must be cleared and freed by the test itself.
  auto* node = static_cast<NJDNode*>(std::malloc(sizeof(NJDNode)));
  // Must come before the setters, since malloc leaves the fields indeterminate and a setter
  // replaces what the field already holds.
  NJDNode_initialize(node);
  NJDNode_set_string(node, string);
  NJDNode_set_pron(node, pron);
  return node;
}

TEST(NJDNodeLoad, ReadsTheFeatureFields) {
  struct Case {
    const char* feature;
    const char* printed;
    // The exact stderr output; an empty text demands silence.
    const char* warnings;
  };
  // Empty fields read as "*". A chain flag of 2 reads as -1, the same as a missing one. Without a
  // slash, "12" gives 0/0, while in "-1/2x" the accent is raised to 0 with a warning and the mora
  // size stops at the x, giving 0/2. An accent too large for an int is held at 2147483647.
  const Case cases[] = {
      // The dictionary's 12 fields: no chain flag.
      {"東京,名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,0/4,C2",
       "東京,名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,0/4,C2,-1\n", ""},
      {"です,助動詞,*,*,*,特殊・デス,基本形,です,デス,デス’,1/2,名詞%F2@1/動詞%F1,1",
       "です,助動詞,*,*,*,特殊・デス,基本形,です,デス,デス’,1/2,名詞%F2@1/動詞%F1,1\n", ""},
      {"a,名詞,*,*,*,*,*,a,エー,エー,1/3,*,0", "a,名詞,*,*,*,*,*,a,エー,エー,1/3,*,0\n", ""},
      {"a,名詞,*,*,*,*,*,a,エー,エー,1/3,*,2", "a,名詞,*,*,*,*,*,a,エー,エー,1/3,*,-1\n", ""},
      // Fields after the chain flag are ignored.
      {"a,名詞,*,*,*,*,*,a,エー,エー,1/3,*,1,0,x,,y", "a,名詞,*,*,*,*,*,a,エー,エー,1/3,*,1\n", ""},
      {"a,名詞,*,*,*,*,*,a,エー,エー,10/12,*,0,", "a,名詞,*,*,*,*,*,a,エー,エー,10/12,*,0\n", ""},
      {",,,,,,,,,,2/11,,,,", "*,*,*,*,*,*,*,*,*,*,2/11,*,-1\n", ""},
      // Accent "*": no accent and no moras.
      {"。,記号,句点,*,*,*,*,。,。,。,*/*,*", "。,記号,句点,*,*,*,*,。,。,。,0/0,*,-1\n", ""},
      {"x,記号,*,*,*,*,*,x,x,x,12,*", "x,記号,*,*,*,*,*,x,x,x,0/0,*,-1\n", ""},
      // Unknown words come with fewer fields.
      {"ａｂｃ,名詞,固有名詞,組織,*,*,*,*", "ａｂｃ,名詞,固有名詞,組織,*,*,*,*,*,*,0/0,*,-1\n", ""},
      {"", "*,*,*,*,*,*,*,*,*,*,0/0,*,-1\n", ""},
      {"a,名詞,*,*,*,*,*,a,エー,エー,/3,*", "a,名詞,*,*,*,*,*,a,エー,エー,0/3,*,-1\n",
       "WARNING: NJDNode_load() in njd_node: Accent is empty.\n"},
      {"a,名詞,*,*,*,*,*,a,エー,エー,1/,*", "a,名詞,*,*,*,*,*,a,エー,エー,1/0,*,-1\n",
       "WARNING: NJDNode_load() in njd_node: Mora size is empty.\n"},
      {"a,名詞,*,*,*,*,*,a,エー,エー,-1/2x,*", "a,名詞,*,*,*,*,*,a,エー,エー,0/2,*,-1\n",
       "WARNING: NJDNode_set_acc() in njd_node: Accent must be positive value.\n"},
      {"a,名詞,*,*,*,*,*,a,エー,エー,99999999999/2,*",
       "a,名詞,*,*,*,*,*,a,エー,エー,2147483647/2,*,-1\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feature);
    WordList list;
    EXPECT_EQ(LoadFeature(list, c.feature), c.warnings);
    EXPECT_EQ(Print(list.get()), c.printed);
    // Loading into a node of one's own reads the same.
    NJDNode node;
    NJDNode_initialize(&node);
    EXPECT_EQ(CaptureStderr([&] { NJDNode_load(&node, c.feature); }), c.warnings);
    EXPECT_EQ(PrintedText([&](FILE* fp) { NJDNode_fprint(&node, fp); }), c.printed);
    // Clearing releases the texts and not the node, which lives on the stack here.
    NJDNode_clear(&node);
  }
}

TEST(NJDNodeLoad, SplitsAMultiWordFeature) {
  struct Case {
    const char* feature;
    const char* printed;
  };
  // Colons in the orig, read, pron and accent fields separate the words; pos and chain rule are
  // repeated for each. The first word keeps the feature's chain flag and later ones get 0, so "1"
  // becomes 1 then 0. In the second case the final -1 is the twelfth field, the chain rule, so the
  // flag itself is missing and the words get -1 and 0. The last word's string is what remains of
  // the surface: ABC less the two bytes of AB leaves C.
  const Case cases[] = {
      {"ABC,名詞,一般,*,*,*,*,AB:C,エービー:シー,エービー:シー,1/2:0/1,C1,1",
       "AB,名詞,一般,*,*,*,*,AB,エービー,エービー,1/2,C1,1\n"
       "C,名詞,一般,*,*,*,*,C,シー,シー,0/1,C1,0\n"},
      {"ありがとうございます,感動詞,*,*,*,*,*,ありがとう:ございます,アリガトウ:ゴザイマス,"
       "アリガトー:ゴザイマス’,2/5:4/5,-1",
       "ありがとう,感動詞,*,*,*,*,*,ありがとう,アリガトウ,アリガトー,2/5,-1,-1\n"
       "ございます,感動詞,*,*,*,*,*,ございます,ゴザイマス,ゴザイマス’,4/5,-1,0\n"},
      // Orig pieces as long as the surface leave the last word without one.
      {"AB,名詞,*,*,*,*,*,AB:C:D,a:b:c,a:b:c,1/1:1/1:1/1,*",
       "AB,名詞,*,*,*,*,*,AB,a,a,1/1,*,-1\n"
       "C,名詞,*,*,*,*,*,C,b,b,1/1,*,0\n"
       "*,名詞,*,*,*,*,*,D,c,c,1/1,*,0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feature);
    WordList list;
    EXPECT_EQ(LoadFeature(list, c.feature), "");
    EXPECT_EQ(Print(list.get()), c.printed);
    for (NJDNode* n = list.get()->head; n != nullptr; n = n->next) {
      // For the last node this compares the list's tail with it; for the others it checks that the
      // next node links back.
      EXPECT_EQ(n->next == nullptr ? list.get()->tail : n->next->prev, n);
    }
  }
}

TEST(NJDNodeLoad, CutsOverlongFieldsAtACharacterBoundary) {
  std::string surface = "a";
  for (int i = 0; i < 400; ++i) surface += "あ";  // 1201 bytes
  WordList list;
  LoadFeature(list, surface + ",名詞," + std::string(2000, 'p'));
  // Asserted because the lines below dereference head.
  ASSERT_EQ(NJD_get_size(list.get()), 1);
  // A text holds at most 1023 bytes. One byte for a and 340 characters of three bytes make 1021;
  // another character would need 1024, so the cut falls before it. The ASCII field below fills all
  // 1023.
  EXPECT_EQ(std::string(NJDNode_get_string(list.get()->head)), surface.substr(0, 1021));
  EXPECT_EQ(std::string(NJDNode_get_pos(list.get()->head)), "名詞");
  EXPECT_EQ(std::string(NJDNode_get_pos_group1(list.get()->head)), std::string(1023, 'p'));
}

// The loaded texts share one block: setting, appending, copying and loading again
// replace them without freeing into the block.
TEST(NJDNodeLoad, LoadedTextsCanBeReplaced) {
  NJDNode node;
  NJDNode_initialize(&node);
  NJDNode_load(&node, "東京,名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,0/4,C2");
  // The source is the field being extended, so it has to be read before the old text is given up.
  NJDNode_add_pron(&node, node.pron);
  // Three bytes are one kana, so トウキョウ loses its ト.
  NJDNode_set_read(&node, node.read + 3);
  NJDNode_set_pos_group3(&node, nullptr);
  EXPECT_STREQ(NJDNode_get_pron(&node), "トーキョートーキョー");
  EXPECT_STREQ(NJDNode_get_read(&node), "ウキョウ");
  EXPECT_STREQ(NJDNode_get_pos_group3(&node), "*");
  EXPECT_STREQ(NJDNode_get_chain_rule(&node), "C2");

  NJDNode copy;
  NJDNode_initialize(&copy);
  NJDNode_copy(&copy, &node);
  // Reloading the source after the copy shows that the copy holds texts of its own: it must still
  // print the edited 東京 line.
  NJDNode_load(&node, "a,名詞,*,*,*,*,*,a,エー,エー,1/3,*,0");
  EXPECT_EQ(PrintedText([&](FILE* fp) { NJDNode_fprint(&node, fp); }),
            "a,名詞,*,*,*,*,*,a,エー,エー,1/3,*,0\n");
  EXPECT_EQ(PrintedText([&](FILE* fp) { NJDNode_fprint(&copy, fp); }),
            "東京,名詞,固有名詞,地域,*,*,*,東京,ウキョウ,トーキョートーキョー,0/4,C2,-1\n");
  NJDNode_clear(&copy);
  NJDNode_clear(&node);
  // Clearing also resets the pointers, so none is left to the released block.
  EXPECT_EQ(node.texts, nullptr);
  EXPECT_EQ(node.string, nullptr);
}

// Texts set on a node from the word list go into its spare room while they fit,
// then into allocations of their own; every one reads back and is freed once.
TEST(NJDNodeLoad, SetTextsFillTheRoomThenAllocate) {
  WordList list;
  LoadFeature(list, "東京,名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,0/4,C2,1");
  NJDNode* node = list.at(0);
  ASSERT_NE(node, nullptr);
  std::string pron = "ト";
  // The pron grows by three bytes a round, from 6 to 123, and the orig by one, so the loop passes
  // from the spare room to separate allocations.
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    pron += "ー";
    NJDNode_set_pron(node, pron.c_str());
    NJDNode_set_read(node, node->pron + 3);  // a text inside the field set just before
    NJDNode_add_orig(node, "x");
    NJDNode_set_pos(node, node->pos);  // the field's own text
    // Asserted so that the trace names the first round in which a text was damaged.
    ASSERT_EQ(std::string(NJDNode_get_pron(node)), pron);
    ASSERT_EQ(std::string(NJDNode_get_read(node)), pron.substr(3));
    ASSERT_EQ(std::string(NJDNode_get_orig(node)), "東京" + std::string(i + 1, 'x'));
    ASSERT_STREQ(NJDNode_get_pos(node), "名詞");
  }
  // Fields the loop never set must survive their neighbours being moved.
  EXPECT_STREQ(NJDNode_get_string(node), "東京");
  EXPECT_STREQ(NJDNode_get_chain_rule(node), "C2");
  NJD_refresh(list.get());
  LoadFeature(list, "a,名詞,*,*,*,*,*,a,エー,エー,1/3,*,0");  // into the kept node
  // Nothing of the long texts may remain in the reused node.
  EXPECT_EQ(list.Lines(), std::vector<std::string>{"a,名詞,*,*,*,*,*,a,エー,エー,1/3,*,0"});
}

TEST(NJDNode, TextsReadAsStarWhenMissing) {
  NJDNode node;
  NJDNode_initialize(&node);
  EXPECT_STREQ(NJDNode_get_string(&node), "*");
  EXPECT_EQ(NJDNode_get_chain_flag(&node), -1);
  // An empty text is stored as null, which the getter reports as "*".
  NJDNode_set_pron(&node, "");
  EXPECT_EQ(node.pron, nullptr);
  NJDNode_set_pron(&node, "ア");
  // Appending null leaves ア as it was.
  NJDNode_add_pron(&node, nullptr);
  NJDNode_add_pron(&node, "イ");
  NJDNode_add_pron(&node, node.pron);  // appending a field to itself
  EXPECT_STREQ(NJDNode_get_pron(&node), "アイアイ");
  NJDNode_set_pron(&node, node.pron + 3);
  EXPECT_STREQ(NJDNode_get_pron(&node), "イアイ");
  // Appending to a missing text starts from nothing: the result is "x" and not "*x".
  NJDNode_add_string(&node, "x");
  EXPECT_STREQ(NJDNode_get_string(&node), "x");
  NJDNode_set_pron(&node, nullptr);
  EXPECT_STREQ(NJDNode_get_pron(&node), "*");
  NJDNode_clear(&node);
  EXPECT_EQ(node.string, nullptr);
}

TEST(NJDNode, NegativeNumbersWarnAndBecomeZero) {
  NJDNode node;
  NJDNode_initialize(&node);
  struct Case {
    // A plain function pointer, so the lambdas below cannot capture and take the node as their
    // argument.
    void (*apply)(NJDNode*);
    const char* warning;
  };
  const Case cases[] = {
      {[](NJDNode* n) { NJDNode_set_acc(n, -1); },
       "WARNING: NJDNode_set_acc() in njd_node: Accent must be positive value.\n"},
      {[](NJDNode* n) { NJDNode_set_mora_size(n, -1); },
       "WARNING: NJDNode_set_mora_size() in njd_node: Mora size must be positive value.\n"},
      {[](NJDNode* n) {
         NJDNode_set_acc(n, 2);
         // 2 - 3 is -1, which is below zero and becomes 0.
         NJDNode_add_acc(n, -3);
       },
       "WARNING: NJDNode_add_acc() in njd_node: Accent must be positive value.\n"},
      {[](NJDNode* n) {
         NJDNode_set_mora_size(n, 2);
         NJDNode_add_mora_size(n, -3);
       },
       "WARNING: NJDNode_add_mora_size() in njd_node: Mora size must be positive value.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaptureStderr([&] { c.apply(&node); }), c.warning);
    // The cases share one node. Both numbers must be back at 0 after each, which the sums after
    // the loop rely on.
    EXPECT_EQ(node.acc, 0);
    EXPECT_EQ(node.mora_size, 0);
  }
  NJDNode_set_acc(&node, 2);
  NJDNode_add_acc(&node, 3);
  NJDNode_add_mora_size(&node, 4);
  EXPECT_EQ(node.acc, 5);
  EXPECT_EQ(node.mora_size, 4);
  NJDNode_set_chain_flag(&node, -7);
  // Unlike the accent and mora size, the chain flag is stored as given, negative or not.
  EXPECT_EQ(node.chain_flag, -7);
  NJDNode_clear(&node);
}

TEST(NJDNode, InsertLinksAChainBetweenTwoNodes) {
  WordList list;
  NJD_push_node(list.get(), NewNode("a", "ア"));
  NJD_push_node(list.get(), NewNode("d", "ド"));
  NJDNode* chain = NewNode("b", "ブ");
  chain->next = NewNode("c", "ク");
  // The chain must be linked in both directions before it is inserted.
  chain->next->prev = chain;
  NJDNode* last = NJDNode_insert(list.get()->head, list.get()->tail, chain);
  // The return value is the last node of the inserted chain, here c.
  EXPECT_EQ(last, chain->next);
  std::string order;
  // Walking forward tests the next links and walking back tests the prev links; one walk would
  // miss a half-made connection.
  for (NJDNode* n = list.get()->head; n != nullptr; n = n->next) order += n->string;
  std::string reverse;
  for (NJDNode* n = list.get()->tail; n != nullptr; n = n->prev) reverse += n->string;
  EXPECT_EQ(order, "abcd");
  EXPECT_EQ(reverse, "dcba");

  NJDNode* lone = NewNode("e", "エ");
  // Starts non-null, so the null below can come only from the failed call.
  NJDNode* result = list.get()->tail;
  EXPECT_EQ(CaptureStderr([&] { result = NJDNode_insert(list.get()->tail, nullptr, lone); }),
            "ERROR: NJDNode_insert() in njd_node: NJDNodes are not specified.\n");
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(NJD_get_size(list.get()), 4);
  // The refused node was not taken into the list, so the test still owns it.
  NJDNode_clear(lone);
  std::free(lone);
}

TEST(NJDNode, SprintAppendsWithinTheBuffer) {
  NJDNode node;
  NJDNode_initialize(&node);
  NJDNode_set_string(&node, "a");
  // The text is added behind what the buffer already holds, so the buffer must be terminated
  // beforehand.
  char buffer[64] = "x|";
  EXPECT_EQ(NJDNode_sprint(&node, buffer, sizeof buffer, "|"), 1);
  EXPECT_STREQ(buffer, "x|a,*,*,*,*,*,*,*,*,*,0/0,*,-1|");
  char small[16] = "x";
  // The node and separator take 29 bytes; with the x and the terminator that is 31, more than 16.
  // Nothing is written in part.
  EXPECT_EQ(NJDNode_sprint(&node, small, sizeof small, "|"), 0);
  EXPECT_STREQ(small, "x");
  NJDNode_clear(&node);
}

TEST(NJD, RemovesNodesAndSilentNodes) {
  WordList list;
  // A null pron and "*" both count as silent. The silent nodes sit at the head, in the middle and
  // at the tail, so each kind of unlinking is met.
  NJD_push_node(list.get(), NewNode("a", nullptr));
  NJD_push_node(list.get(), NewNode("b", "ブ"));
  NJD_push_node(list.get(), NewNode("c", "*"));
  NJD_push_node(list.get(), NewNode("d", "ド"));
  NJD_push_node(list.get(), NewNode("e", nullptr));
  NJD_remove_silent_node(list.get());
  ASSERT_EQ(NJD_get_size(list.get()), 2);
  EXPECT_STREQ(list.get()->head->string, "b");
  EXPECT_STREQ(list.get()->tail->string, "d");
  EXPECT_EQ(list.get()->head->prev, nullptr);
  EXPECT_EQ(list.get()->tail->next, nullptr);
  NJD_remove_silent_node(list.get());  // every node has a pron: nothing goes
  EXPECT_EQ(NJD_get_size(list.get()), 2);

  // Removal returns the following node, or null after the last one, so a loop can carry on from
  // the result.
  EXPECT_EQ(NJD_remove_node(list.get(), list.get()->head), list.get()->tail);
  EXPECT_EQ(NJD_remove_node(list.get(), list.get()->head), nullptr);
  EXPECT_EQ(list.get()->head, nullptr);
  EXPECT_EQ(list.get()->tail, nullptr);
  EXPECT_EQ(NJD_get_size(list.get()), 0);
}

TEST(NJD, LoadsWhatItPrints) {
  // The second line ends in a carriage return and the third begins with a tab; both must vanish on
  // loading.
  const std::string text =
      "東京,名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,0/4,C2,-1\n"
      "都,名詞,接尾,地域,*,*,*,都,ト,ト,1/1,C3,0\r\n"
      "\t。,記号,句点,*,*,*,*,。,、,、,0/0,*,1\n";
  WordList list;
  NJD_load(list.get(), text.c_str());
  EXPECT_EQ(NJD_get_size(list.get()), 3);
  EXPECT_EQ(Print(list.get()),
            "東京,名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,0/4,C2,-1\n"
            "都,名詞,接尾,地域,*,*,*,都,ト,ト,1/1,C3,0\n"
            "。,記号,句点,*,*,*,*,。,、,、,0/0,*,1\n");

  WordList again;
  // The cast is harmless in mode "r", which does not write to the text.
  FILE* fp = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  NJD_load_from_fp(again.get(), fp);
  std::fclose(fp);
  EXPECT_EQ(Print(again.get()), Print(list.get()));

  char buffer[512];
  // The buffer is not initialised: NJD_sprint starts at its beginning, where NJDNode_sprint
  // appends.
  EXPECT_EQ(NJD_sprint(list.get(), buffer, sizeof buffer, "\n"), 1);
  EXPECT_EQ(buffer, Print(list.get()));
  // The three lines take 192 bytes, and the first alone takes 94, so 100 cannot hold them.
  EXPECT_EQ(NJD_sprint(list.get(), buffer, 100, "\n"), 0);

  // Loading stops at the first node with an empty required token.
  WordList cut;
  NJD_load(cut.get(), "a,名詞,*,*,*,*,*,a,エー,エー,1/2,*,0\nb,,*,*,*,*,*,b,ビー,ビー,1/2,*,0\n");
  // The empty pos in b ends the load, whereas a feature from the analyser would have it read as
  // "*". The node before it is kept.
  EXPECT_EQ(NJD_get_size(cut.get()), 1);
}

TEST(NJD, LoadersWarnAboutMissingInput) {
  WordList list;
  EXPECT_EQ(CaptureStderr([&] { NJD_load(list.get(), ""); }),
            "WARNING: NJD_load() in njd: Input string should not be empty.\n");
  EXPECT_EQ(CaptureStderr([&] { NJD_load_from_fp(list.get(), nullptr); }),
            "WARNING: NJD_load_from_fp() in njd: File pointer should not be null.\n");
  // Neither refused call may leave a node behind.
  EXPECT_EQ(NJD_get_size(list.get()), 0);
}

TEST(NJD, RefreshEmptiesTheList) {
  WordList list;
  LoadFeature(list, "a,名詞,*,*,*,*,*,a,エー,エー,1/2,*");
  char* features[] = {nullptr};
  mecab2njd(list.get(), nullptr, 3);  // no array: nothing happens
  // With a count of 0 the null entry is not read.
  mecab2njd(list.get(), features, 0);
  EXPECT_EQ(NJD_get_size(list.get()), 1);
  NJD_refresh(list.get());
  EXPECT_EQ(NJD_get_size(list.get()), 0);
  EXPECT_EQ(list.get()->head, nullptr);
  // The nodes kept for reuse take longer and shorter features, and one too long
  // for their room.
  const std::string long_pron(400, 'x');
  LoadFeature(list, "東京,名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,0/4,C2,1");
  LoadFeature(list, "b,名詞,*,*,*,*,*,b,ビー,ビー,1/2,*");
  LoadFeature(list, "c,名詞,*,*,*,*,*,c,シー," + long_pron + ",1/2,*");
  EXPECT_EQ(Print(list.get()),
            "東京,名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,0/4,C2,1\n"
            "b,名詞,*,*,*,*,*,b,ビー,ビー,1/2,*,-1\n"
            "c,名詞,*,*,*,*,*,c,シー," +
                long_pron + ",1/2,*,-1\n");
  // This second refresh leaves longer texts behind than the next feature needs; the print must
  // show one node and none of them.
  NJD_refresh(list.get());
  LoadFeature(list, "a,名詞,*,*,*,*,*,a,エー,エー,1/2,*");
  EXPECT_EQ(Print(list.get()), "a,名詞,*,*,*,*,*,a,エー,エー,1/2,*,-1\n");
}

}  // namespace
