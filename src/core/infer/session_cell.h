#pragma once

// One runtime session behind its own mutex, shared by reference counting: the
// registry holds one reference and every run one more, so a session outlives its
// model's removal until the last run that uses it has ended.

#include <memory>
#include <string>
#include <vector>

#include "core/infer/async_mutex.h"
#include "core/infer/runtimes/ort_handles.h"

namespace quorlith {

class SessionCell {
 public:
  SessionCell(SessionPtr session, std::vector<std::string> output_names);
  SessionCell(const SessionCell&) = delete;
  SessionCell& operator=(const SessionCell&) = delete;

  OrtSession* session() const { return session_.get(); }
  AsyncMutex& mutex() { return mutex_; }
  // The session's output names, in its order, for requesting every output.
  const std::vector<const char*>& output_names() const { return output_name_ptrs_; }

 private:
  SessionPtr session_;
  std::vector<std::string> output_names_;
  std::vector<const char*> output_name_ptrs_;
  AsyncMutex mutex_;
};

using SharedSessionCell = std::shared_ptr<SessionCell>;

}  // namespace quorlith
