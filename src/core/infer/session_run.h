#pragma once

// Running one operation's session. A run request owns a reference to the
// session's cell and its inputs; both are released when the run ends.
//
//   Blocking flavour:     RunResult r = run_blocking(std::move(request));
//   Worker-pool flavour:  auto task = run_async(std::move(request), cancellable);
//                         ... task.poll(wake) until it yields the result, or compose
//                         it (destroying the task abandons the run).
//   Either:               auto outputs = run_model<Flavour>(std::move(request), false);

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "asyncs/flavour.h"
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

// The worker-pool run. The session lock is always waited for without a thread; once it
// is granted the run goes to a pool job: a synchronous run when not cancellable, else the
// runtime's asynchronous run (a session of one intra-op thread, which the runtime will
// not run so, runs synchronously on the job, with run options that abandoning stops).
// Abandoning the task withdraws a run still waiting for the lock and skips one not yet
// started; a started run that is not cancellable goes on to its end and its result is
// dropped; a cancellable one is told to stop and the session is freed at once (the
// runtime's completion owns what the runtime may still use). Cancelling (Task::cancel)
// makes a run not yet started fail, and stops a cancellable one in progress.
// Continuations of the task run on pool threads only. Called on a pool worker with the
// session free, a run that is not cancellable goes on at once on that thread and the
// task is already finished.
asyncs::Task<RunResult> run_async(RunRequest request, bool cancellable);

// The run of an execution flavour: run_blocking for SingleTasked (the result), run_async
// for BlockingThreadPool (a Task); `cancellable` counts for the pool only.
template <class Flavour>
asyncs::InFlavour<Flavour, RunResult> run_model(RunRequest request, bool cancellable) {
  if constexpr (std::is_same_v<Flavour, asyncs::BlockingThreadPool>) {
    return run_async(std::move(request), cancellable);
  } else {
    return run_blocking(std::move(request));
  }
}

}  // namespace quorlith
