#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "openjtalk/njd.h"

namespace quorlith::testing {

// "string pron acc/mora_size chain_flag" of one node.
std::string WordSummary(const NJDNode* node);

// An NJD word list built from analyser feature texts (as mecab2njd reads
// them), freed on destruction.
class WordList {
 public:
  WordList() { NJD_initialize(&njd_); }
  WordList(std::initializer_list<std::string> features);
  explicit WordList(const std::vector<std::string>& features);
  ~WordList() { NJD_clear(&njd_); }
  WordList(const WordList&) = delete;
  WordList& operator=(const WordList&) = delete;

  void Add(const std::string& feature);
  NJD* get() { return &njd_; }
  NJDNode* at(int index);
  int size() const { return NJD_get_size(&njd_); }

  // One line per node in the NJDNode_fprint layout, without the line end.
  std::vector<std::string> Lines() const;
  // The WordSummary of every node, joined by " | ".
  std::string Summary() const;
  // The pron of every node, joined by " ".
  std::string Prons() const;

 private:
  NJD njd_;
};

}  // namespace quorlith::testing
