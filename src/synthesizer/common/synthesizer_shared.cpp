/*
 * Renders the record as one line of debug text, with the registry's own debug text nested inside.
 */
#include "synthesizer/common/synthesizer_shared.h"

#include <string>

namespace quorlith {

std::string debug_text(const SynthesizerShared& shared) {
  return "InnerRefWithoutTextAnalyzer { status: " + debug_text(shared.status) +
         ", use_gpu: " + (shared.use_gpu ? "true" : "false") + " }";
}

}  // namespace quorlith
