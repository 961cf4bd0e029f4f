/*
 * Creates session options and the shared CPU memory description, turning a failed status into a
 * cause.
 */
#include "core/infer/runtimes/ort_handles.h"

#include <atomic>

#include "core/infer/runtimes/ort_status.h"

namespace quorlith {

CauseOr<SessionOptionsPtr> create_session_options() {
  OrtSessionOptions* raw = nullptr;
  QL_TRY(ort_check(ort_api().CreateSessionOptions(&raw)));
  return SessionOptionsPtr(raw);
}

CauseOr<const OrtMemoryInfo*> cpu_memory_info() {
  // Created on first use and never released: the runtime is never unloaded.
  static std::atomic<OrtMemoryInfo*> shared{nullptr};
  if (OrtMemoryInfo* info = shared.load(std::memory_order_acquire)) return info;
  OrtMemoryInfo* created = nullptr;
  QL_TRY(ort_check(
      ort_api().CreateCpuMemoryInfo(ort::kArenaAllocator, ort::kMemTypeDefault, &created)));
  OrtMemoryInfo* expected = nullptr;
  // Several threads can get here on first use. A loser releases its own object and returns the
  // winner's, which the failed exchange has written into `expected`.
  if (!shared.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) {
    ort_api().ReleaseMemoryInfo(created);
    return expected;
  }
  return created;
}

}  // namespace quorlith
