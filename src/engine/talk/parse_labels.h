#pragma once

// Turns the label lines of one analysis into parsed labels, one step at a time.
// Collecting stops at the first line that does not parse, with its error.
//
//   ParseLabels labels(std::move(lines));
//   for (;;) {
//     QL_TRY_ASSIGN(std::optional<FullContextLabel> label, parse_labels_next(labels));
//     if (!label) break;
//     parsed.push_back(std::move(*label));
//   }

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "engine/talk/full_context_label.h"

namespace quorlith {

class ParseLabels {
 public:
  explicit ParseLabels(std::vector<std::string> lines) : lines_(std::move(lines)) {}

 private:
  friend CauseOr<std::optional<FullContextLabel>> parse_labels_next(ParseLabels& state);

  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  LabelSequence sequence_;
};

// Parses and releases the next line: nothing when the lines are used up, the line's
// error when it does not parse (after which no later line is parsed, and the
// iterator yields nothing).
CauseOr<std::optional<FullContextLabel>> parse_labels_next(ParseLabels& state);

}  // namespace quorlith
