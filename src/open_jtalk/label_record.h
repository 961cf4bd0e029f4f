#pragma once

// The front end's record of one label line: the line's own phoneme and the
// numbers of sections A, F, I and K, as the line would read, without writing it
// (see openjtalk/jpcommon_label.h).

#include <span>

#include "openjtalk/jpcommon_label.h"

namespace quorlith {

using LabelRecord = JPCommonLabelRecord;
// The accent phrases and moras those lines make, read from the label itself.
using LabelPhraseRecord = JPCommonLabelPhraseRecord;
using LabelMoraRecord = JPCommonLabelMoraRecord;

// The phrases of one label, each followed by its moras in order.
struct LabelPhrases {
  std::span<const LabelPhraseRecord> phrases;
  std::span<const LabelMoraRecord> moras;
};

}  // namespace quorlith
