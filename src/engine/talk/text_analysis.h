#pragma once

// Japanese text to accent phrases: one front-end run to the records of its
// full-context labels (the label lines, parsed, where only they stand for the
// label), grouped into accent phrases of moras (lengths and pitch 0).
//
//   QL_TRY_ASSIGN(auto phrases, text_to_accent_phrases(analyzer, "こんにちは"));
//
// Thread-safe; runs on one analyzer take turns on its lock.

#include <string>
#include <string_view>
#include <vector>

#include "asyncs/flavour.h"
#include "base/result.h"
#include "engine/talk/audio_query.h"
#include "open_jtalk/open_jtalk.h"

namespace quorlith {

// The phrases of `text`, or an AnalyzeText error holding the text and, as its cause,
// the FullContextLabelError. An empty text gives no phrases without taking the lock.
Result<std::vector<AccentPhrase>> text_to_accent_phrases(const OpenJtalk& analyzer,
                                                         std::string_view text);

// The same analysis in an execution flavour: on the calling thread for SingleTasked
// (the result itself), as a job on the shared pool for BlockingThreadPool (a Task; the
// job holds its own handle to the analyzer and its own copy of the text). An empty text
// gives its empty result at once, without a job.
template <class Flavour>
auto text_to_accent_phrases(const OpenJtalk& analyzer, std::string_view text) {
  using Phrases = Result<std::vector<AccentPhrase>>;
  if (text.empty()) return Flavour::ready(Phrases(std::vector<AccentPhrase>()));
  return Flavour::run([analyzer, text = std::string(text)]() -> Phrases {
    return text_to_accent_phrases(analyzer, text);
  });
}

}  // namespace quorlith
