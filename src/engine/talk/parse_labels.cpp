#include "engine/talk/parse_labels.h"

namespace quorlith {

std::optional<FullContextLabel> parse_labels_next(ParseLabels& state) {
  if (state.next_ >= state.lines_.size()) return std::nullopt;
  std::string line = std::move(state.lines_[state.next_]);
  std::optional<FullContextLabel> label = parse_full_context_label(line, state.error_slot_);
  if (!label) {
    // The rest is released unparsed with the iterator.
    state.next_ = state.lines_.size();
    return std::nullopt;
  }
  ++state.next_;
  return label;
}

}  // namespace quorlith
