#pragma once

// Running one operation's session. A run request owns a reference to the
// session's cell and its inputs; both are released when the run ends.
//
//   Blocking flavour:     RunResult r = run_blocking(std::move(request));
//   Worker-pool flavour:  auto task = run_async(std::move(request), cancellable, spawn);
//                         ... task->poll(wake) until it yields the result
//                         (destroying the task abandons the run).

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "result.h"
#include "core/infer/named_inputs.h"
#include "core/infer/ndarray.h"
#include "core/infer/session_cell.h"

namespace quorlith {

struct RunRequest {
  SharedSessionCell cell;
  NamedInputs inputs;
};

using RunResult = CauseOr<std::vector<OutputTensor>>;

// Hands a job to the shared pool of blocking worker threads.
using BlockingSpawn = std::function<void(std::function<void()>)>;

// A synchronous run with all inputs, requesting every output.
CauseOr<std::vector<ValuePtr>> run_session(OrtSession* session, const NamedInputs& inputs,
                                           const std::vector<const char*>& output_names);
// Every output as an owned array, in output order.
RunResult collect_session_outputs(const std::vector<ValuePtr>& outputs);
CauseOr<OutputTensor> extract_output(const std::vector<ValuePtr>& outputs, std::size_t index);

// Locks the cell (blocking), runs, collects, unlocks.
RunResult run_locked_session(RunRequest request);
RunResult run_blocking(RunRequest request);

// The resumable task of an asynchronous run.
class RunTask {
 public:
  virtual ~RunTask() = default;  // abandons the run when it has not finished
  // The result once finished; until then nothing, and `wake` is called (from any
  // thread) when polling again can make progress. Polling after the result was
  // returned is an internal error.
  virtual std::optional<RunResult> poll(std::function<void()> wake) = 0;
  // Drives the task to its end, blocking the calling thread.
  RunResult wait();
};

// Not cancellable: run_locked_session on a worker; abandoning the task before the
// worker starts skips the run, later it runs to its end and its result is dropped.
// Cancellable: waits for the cell's lock without a thread and uses the runtime's
// asynchronous run; abandoning it asks the runtime to stop and frees the session
// at once (the runtime's completion owns what the runtime may still use).
std::unique_ptr<RunTask> run_async(RunRequest request, bool cancellable, BlockingSpawn spawn);
// The same on the process-wide worker pool.
std::unique_ptr<RunTask> run_async(RunRequest request, bool cancellable);

}  // namespace quorlith
