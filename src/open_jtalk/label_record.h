#pragma once

// The front end's record of one label line: the line's own phoneme and the
// numbers of sections A, F, I and K, as the line would read, without writing it
// (see openjtalk/jpcommon_label.h).

#include "openjtalk/jpcommon_label.h"

namespace quorlith {

using LabelRecord = JPCommonLabelRecord;

}  // namespace quorlith
