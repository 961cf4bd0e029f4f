/*
 * Stores a session with its output names.
 */
#include "core/infer/session_cell.h"

namespace quorlith {

SessionCell::SessionCell(SessionPtr session, std::vector<std::string> output_names)
    : session_(std::move(session)), output_names_(std::move(output_names)) {
  output_name_ptrs_.reserve(output_names_.size());
  // These pointers refer into output_names_, which must not change afterwards.
  for (const std::string& name : output_names_) output_name_ptrs_.push_back(name.c_str());
}

}  // namespace quorlith
