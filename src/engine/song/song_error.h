#pragma once

// The error of a score and a frame audio query that do not belong together.

#include <string>

#include "base/error.h"

namespace quorlith::errors {

struct IncompatibleQueries {
  ErrorKind kind() const { return ErrorKind::IncompatibleQueries; }
  std::string message() const {
    return "不正な楽譜とFrameAudioQueryの組み合わせです。異なる音素ID列です";
  }
  std::string debug() const { return "IncompatibleQueries(IncompatibleQueriesError)"; }
};

}  // namespace quorlith::errors
