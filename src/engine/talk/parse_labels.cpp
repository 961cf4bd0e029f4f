/*
 * Hands out one parsed label per call, moving each line out of the state so that its text does not
 * outlive the call.
 */
#include "engine/talk/parse_labels.h"

namespace quorlith {

CauseOr<std::optional<FullContextLabel>> parse_labels_next(ParseLabels& state) {
  if (state.next_ >= state.lines_.size()) return std::optional<FullContextLabel>();
  std::string line = std::move(state.lines_[state.next_]);
  // The same sequence is passed for every line, carrying its state forward.
  CauseOr<FullContextLabel> label = parse_full_context_label(line, &state.sequence_);
  if (!label) {
    // The rest is released unparsed with the iterator.
    state.next_ = state.lines_.size();
    return std::move(label).error();
  }
  ++state.next_;
  return std::optional<FullContextLabel>(std::move(label).value());
}

}  // namespace quorlith
