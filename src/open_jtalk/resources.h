#pragma once

// The three records of the front end that one analyzer owns: the analyser facade,
// the word list and the label record. Built and initialised together; released
// (Mecab_clear, NJD_clear, JPCommon_clear, in this order) when the owner goes.
// Not thread-safe: the owner keeps them behind one lock.

#include <string>
#include <vector>

#include "open_jtalk/label_record.h"
#include "openjtalk/jpcommon.h"
#include "openjtalk/mecab.h"
#include "openjtalk/njd.h"

namespace quorlith {

class Resources {
 public:
  Resources();
  ~Resources();
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  // The records; each throws InternalError ("uninitialized mecab", ...) once released.
  Mecab* mecab();
  NJD* njd();
  JPCommon* jpcommon();

  // Clears the three records in release order; later access is an internal fault.
  void release();

  // Buffers for the text of a run and its normalised form, kept between runs so
  // that a run allocates nothing for them.
  std::string& input_text() { return input_text_; }
  std::string& normalized_text() { return normalized_text_; }
  // The same for the records of the label lines.
  std::vector<LabelRecord>& label_records() { return label_records_; }
  std::vector<LabelPhraseRecord>& label_phrases() { return label_phrases_; }
  std::vector<LabelMoraRecord>& label_moras() { return label_moras_; }

 private:
  Mecab mecab_;
  NJD njd_;
  JPCommon jpcommon_;
  bool mecab_present_ = false;
  bool njd_present_ = false;
  bool jpcommon_present_ = false;
  std::string input_text_;
  std::string normalized_text_;
  std::vector<LabelRecord> label_records_;
  std::vector<LabelPhraseRecord> label_phrases_;
  std::vector<LabelMoraRecord> label_moras_;
};

}  // namespace quorlith
