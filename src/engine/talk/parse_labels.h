#pragma once

// Turns the label lines of one analysis into parsed labels, one step at a time.
// Collecting stops at the first line that does not parse; its error is left in
// the slot the caller handed in.
//
//   Cause error;
//   ParseLabels labels(std::move(lines), &error);
//   while (auto label = parse_labels_next(labels)) parsed.push_back(std::move(*label));
//   if (error) ...

#include <optional>
#include <string>
#include <vector>

#include "engine/talk/full_context_label.h"
#include "error.h"

namespace quorlith {

class ParseLabels {
 public:
  // `error_slot` must outlive the iterator.
  ParseLabels(std::vector<std::string> lines, Cause* error_slot)
      : lines_(std::move(lines)), error_slot_(error_slot) {}

 private:
  friend std::optional<FullContextLabel> parse_labels_next(ParseLabels& state);

  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  Cause* error_slot_;
};

// Parses and releases the next line. Yields nothing when the lines are used up or
// when a line fails to parse (then the error goes into the slot and no later line
// is parsed).
std::optional<FullContextLabel> parse_labels_next(ParseLabels& state);

}  // namespace quorlith
