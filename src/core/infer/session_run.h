#pragma once

// Running one operation's session. A run request owns a reference to the
// session's cell and its inputs; both are released when the run ends.
//
//   Blocking flavour:     RunResult r = run_blocking(std::move(request));
//   Worker-pool flavour:  auto task = run_async(std::move(request), cancellable);
//                         ... task.poll(wake) until it yields the result
//                         (destroying the task abandons the run).

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "asyncs/task.h"
#include "base/result.h"
#include "core/infer/named_inputs.h"
#include "core/infer/ndarray.h"
#include "core/infer/session_cell.h"

namespace quorlith {

struct RunRequest {
  SharedSessionCell cell;
  NamedInputs inputs;
};

using RunResult = CauseOr<std::vector<OutputTensor>>;

// A synchronous run with all inputs, requesting every output.
CauseOr<std::vector<ValuePtr>> run_session(OrtSession* session, const NamedInputs& inputs,
                                           const std::vector<const char*>& output_names);
// Every output as an owned array, in output order.
RunResult collect_session_outputs(const std::vector<ValuePtr>& outputs);
CauseOr<OutputTensor> extract_output(const std::vector<ValuePtr>& outputs, std::size_t index);

// Locks the cell (blocking), runs, collects, unlocks.
RunResult run_locked_session(RunRequest request);
RunResult run_blocking(RunRequest request);

// Not cancellable: run_locked_session as a job on the shared worker pool; abandoning
// the task before the worker starts skips the run, later it runs to its end and its
// result is dropped.
// Cancellable: waits for the cell's lock without a thread and uses the runtime's
// asynchronous run; abandoning it asks the runtime to stop and frees the session
// at once (the runtime's completion owns what the runtime may still use). A session
// that the runtime will not run asynchronously (one intra-op thread) runs on a worker
// instead, stopped the same way through its run options.
asyncs::Task<RunResult> run_async(RunRequest request, bool cancellable);

}  // namespace quorlith
