/*
 * Builds an NJD word list from feature strings and renders it as text that tests can compare. Both
 * constructors initialise the list before Add() appends to it, one feature per call, and the text
 * methods then read that same list.
 */
#include "support/njd_words.h"

#include <sstream>

#include "support/printed_text.h"

namespace quorlith::testing {

// With acc 1, mora size 3 and chain flag 0 the text ends in "1/3 0".
std::string WordSummary(const NJDNode* node) {
  return std::string(NJDNode_get_string(node)) + " " + NJDNode_get_pron(node) + " " +
         std::to_string(NJDNode_get_acc(node)) + "/" + std::to_string(NJDNode_get_mora_size(node)) +
         " " + std::to_string(NJDNode_get_chain_flag(node));
}

WordList::WordList(std::initializer_list<std::string> features) {
  NJD_initialize(&njd_);
  for (const std::string& feature : features) Add(feature);
}

WordList::WordList(const std::vector<std::string>& features) {
  NJD_initialize(&njd_);
  for (const std::string& feature : features) Add(feature);
}

void WordList::Add(const std::string& feature) {
  // mecab2njd() takes pointers to writable characters, so the feature is copied into a terminated
  // buffer that lives through the call.
  std::vector<char> text(feature.begin(), feature.end());
  text.push_back('\0');
  char* features[] = {text.data()};
  mecab2njd(&njd_, features, 1);
}

// An index past the end gives null, and a negative one gives the head.
NJDNode* WordList::at(int index) {
  NJDNode* node = njd_.head;
  for (int i = 0; i < index && node != nullptr; i++) node = node->next;
  return node;
}

std::vector<std::string> WordList::Lines() const {
  std::vector<std::string> lines;
  std::istringstream in(PrintedText([&](FILE* fp) { NJD_fprint(&njd_, fp); }));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string WordList::Summary() const {
  std::string text;
  for (const NJDNode* node = njd_.head; node != nullptr; node = node->next) {
    if (!text.empty()) text += " | ";
    text += WordSummary(node);
  }
  return text;
}

std::string WordList::Prons() const {
  std::string text;
  for (const NJDNode* node = njd_.head; node != nullptr; node = node->next) {
    if (!text.empty()) text += " ";
    text += NJDNode_get_pron(node);
  }
  return text;
}

}  // namespace quorlith::testing
