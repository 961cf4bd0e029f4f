#include "core/infer/session_run.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "asyncs/worker_pool.h"
#include "core/infer/deferred_release.h"
#include "core/infer/runtimes/onnxruntime.h"
#include "core/infer/runtimes/ort_status.h"

namespace quorlith {
namespace {

template <class T>
CauseOr<OutputTensor> copy_tensor(OrtValue* value, Shape shape) {
  void* data = nullptr;
  QL_TRY(ort_check(ort_api().GetTensorMutableData(value, &data)));
  const std::size_t count = shape_element_count(shape);
  // One pass over the memory: no zero-filling before the copy.
  const T* first = static_cast<const T*>(data);
  std::vector<T> elements(first, first + count);
  return OutputTensor(NdArray<T>(std::move(shape), std::move(elements)));
}

// The session lock of a blocking run, held by this thread.
struct CellGuard {
  SessionCell* cell;
  std::optional<CoreLockMark> held{std::in_place};
  explicit CellGuard(SessionCell* c) : cell(c) {}
  CellGuard(const CellGuard&) = delete;
  ~CellGuard() {
    held.reset();  // the unlock may hand the lock over and wake its next owner
    cell->mutex().unlock();
  }
};

}  // namespace

CauseOr<std::vector<ValuePtr>> run_session(OrtSession* session, const NamedInputs& inputs,
                                           const std::vector<const char*>& output_names) {
  std::vector<OrtValue*> raw(output_names.size(), nullptr);
  OrtStatus* status =
      ort_api().Run(session, nullptr, inputs.names().data(), inputs.values().data(), inputs.size(),
                    output_names.data(), output_names.size(), raw.data());
  std::vector<ValuePtr> outputs;
  outputs.reserve(raw.size());
  for (OrtValue* value : raw) outputs.emplace_back(value);
  QL_TRY(ort_check(status));
  return outputs;
}

CauseOr<OutputTensor> extract_output(const std::vector<ValuePtr>& outputs, std::size_t index) {
  const ort::Api& api = ort_api();
  OrtValue* value = outputs.at(index).get();
  int type = ort::kTypeUnknown;
  QL_TRY(ort_check(api.GetValueType(value, &type)));
  if (type != ort::kTypeTensor && type != ort::kTypeSparseTensor) {
    return make_cause(
        "unexpected output. currently `ONNX_TYPE_TENSOR` and `ONNX_TYPE_SPARSETENSOR`\n"
        "                     is supported");
  }
  OrtTensorTypeAndShapeInfo* raw_info = nullptr;
  QL_TRY(ort_check(api.GetTensorTypeAndShape(value, &raw_info)));
  TensorInfoPtr info(raw_info);
  int element = ort::kUndefined;
  QL_TRY(ort_check(api.GetTensorElementType(info.get(), &element)));
  if (element != ort::kFloat && element != ort::kInt64) {
    return make_cause("unexpected output tensor element data type");
  }
  std::size_t ndim = 0;
  QL_TRY(ort_check(api.GetDimensionsCount(info.get(), &ndim)));
  std::vector<std::int64_t> dims(ndim);
  QL_TRY(ort_check(api.GetDimensions(info.get(), dims.data(), ndim)));
  Shape shape;
  shape.reserve(ndim);
  for (std::int64_t d : dims) {
    if (d < 0) return make_cause("the runtime reported a negative output dimension");
    shape.push_back(static_cast<std::size_t>(d));
  }
  if (element == ort::kFloat) return copy_tensor<float>(value, std::move(shape));
  return copy_tensor<std::int64_t>(value, std::move(shape));
}

RunResult collect_session_outputs(const std::vector<ValuePtr>& outputs) {
  std::vector<OutputTensor> tensors;
  tensors.reserve(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    QL_TRY_ASSIGN(OutputTensor tensor, extract_output(outputs, i));
    tensors.push_back(std::move(tensor));
  }
  return tensors;
}

namespace {

// One run of the cell's session, its outputs collected; the caller holds the cell's lock.
RunResult run_cell(SessionCell& cell, const NamedInputs& inputs) {
  QL_TRY_ASSIGN(std::vector<ValuePtr> outputs,
                run_session(cell.session(), inputs, cell.output_names()));
  return collect_session_outputs(outputs);
}

// The run of a request whose cell this thread has locked; unlocks it.
RunResult run_while_locked(RunRequest request) {
  CellGuard guard(request.cell.get());
  return run_cell(*request.cell, request.inputs);
}

}  // namespace

RunResult run_locked_session(RunRequest request) {
#ifdef QUORLITH_CHECKED
  // The lock's holder may be a run that waits for a pool thread: a worker that blocked
  // here could be the one it waits for.
  if (asyncs::WorkerPool::on_worker_thread()) {
    std::fputs("a blocking session run on a worker-pool thread: use run_async\n", stderr);
    std::abort();
  }
#endif
  request.cell->mutex().lock();
  return run_while_locked(std::move(request));
}

RunResult run_blocking(RunRequest request) {
  return run_locked_session(std::move(request));
}

namespace {

using asyncs::WorkerPool;
using RunState = asyncs::detail::TaskState<RunResult>;

Cause cancelled_cause() {
  return make_cause("the run was cancelled");
}

class PoolRun;

// Owned by a cancellable run from its start until its completion: everything the
// runtime reads or writes meanwhile.
struct Completion {
  std::shared_ptr<PoolRun> run;
  SharedSessionCell cell;  // keeps the session alive while the runtime uses it
  NamedInputs inputs;
  RunOptionsPtr run_options;
  std::vector<OrtValue*> outputs;
  bool on_runtime_thread = true;  // false for the synchronous run on a worker
  // Set just before the run starts and read first in the callback. The runtime orders
  // the two on its own threads, which a race detector cannot see; this hand-over shows
  // it that everything above was written before the callback reads it.
  std::atomic<bool> handed_over{false};
};

void on_run_done(void* user_data, OrtValue** outputs, std::size_t num_outputs,
                 OrtStatus* status) noexcept;

// One run of the worker-pool flavour, shared by its task, the grant of the session
// lock, its pool job and the runtime's completion. The stage says who owns the lock:
//   Queued     waiting for it (withdrawn when abandoned);
//   Granted    ours, the job not started yet (abandoning unlocks at once);
//   Running    the job runs, or the runtime does (abandoning a cancellable run stops
//              the runtime and unlocks at once; any other runs to its end);
//   Finishing  the run has ended: a pool job collects the outputs and unlocks;
//   Over       given back (or never taken).
// Continuations of the task run on pool threads only: a grant, or the runtime's
// completion, hands the rest of the run to a pool job.
class PoolRun : public std::enable_shared_from_this<PoolRun> {
 public:
  PoolRun(RunRequest request, bool cancellable)
      : request_(std::move(request)),
        cancellable_(cancellable),
        state_(std::make_shared<RunState>()) {}

  const std::shared_ptr<RunState>& state() const { return state_; }

  // Queues for the lock, or takes it and hands the run to a job.
  void start() {
    std::unique_lock lock(mutex_);
    if (!request_.cell->mutex().lock_async([self = shared_from_this()] { self->granted(); },
                                           &ticket_)) {
      stage_ = Stage::Queued;
      return;
    }
    stage_ = Stage::Granted;
    lock.unlock();
    try {
      submit_job();
    } catch (...) {
      give_back();
      throw;
    }
  }

  // The task went away: nobody takes the outcome.
  void abandon() {
    bool unlock = false;
    {
      std::lock_guard lock(mutex_);
      abandoned_ = true;
      switch (stage_) {
        case Stage::Queued:
          // A grant that is already on its way finds the run abandoned and unlocks.
          if (request_.cell->mutex().withdraw(ticket_)) stage_ = Stage::Over;
          break;
        case Stage::Granted:
          stage_ = Stage::Over;
          unlock = true;
          break;
        case Stage::Running:
          if (!cancellable_) break;
          terminate();
          stage_ = Stage::Over;
          unlock = true;
          break;
        case Stage::Finishing:
        case Stage::Over:
          break;
      }
    }
    if (unlock) request_.cell->mutex().unlock();
    state_->abandon();
  }

  // A run not started yet ends with an error instead; a cancellable one in progress is
  // told to stop.
  void cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (stage_ == Stage::Running) terminate();
  }

  // The runtime's completion (on a runtime thread, or on the worker of a synchronous run).
  void completed(std::unique_ptr<Completion> completion, std::vector<ValuePtr> outputs,
                 Cause failure) {
    const bool on_runtime_thread = completion->on_runtime_thread;
    {
      std::unique_lock lock(mutex_);
      terminable_ = nullptr;
      if (stage_ != Stage::Running) {
        // Abandoned meanwhile: the lock was given back, the outputs are never read.
        lock.unlock();
        release_outside_runtime(std::move(completion), on_runtime_thread);
        return;
      }
      stage_ = Stage::Finishing;
    }
    auto rest = std::make_shared<std::pair<std::vector<ValuePtr>, Cause>>(std::move(outputs),
                                                                          std::move(failure));
    std::shared_ptr<Completion> owned(std::move(completion));
    auto finish = [self = shared_from_this(), owned, rest] {
      RunResult result = rest->second ? RunResult(rest->second)
                         : rest->first.empty() && !self->request_.cell->output_names().empty()
                             ? RunResult(make_cause("the asynchronous run failed"))
                             : collect_session_outputs(rest->first);
      rest->first.clear();
      self->finish(std::move(result));
    };
    if (!on_runtime_thread) {
      finish();
      return;
    }
    try {
      WorkerPool::shared().submit(std::move(finish));
    } catch (...) {
      finish();
    }
  }

 private:
  enum class Stage { Queued, Granted, Running, Finishing, Over };

  static void release_outside_runtime(std::unique_ptr<Completion> completion,
                                      bool on_runtime_thread) {
    // The last reference to a session must not be dropped on the session's own thread
    // pool, where the runtime's completion runs.
    if (on_runtime_thread) release_later(std::shared_ptr<Completion>(std::move(completion)));
  }

  void submit_job() {
    WorkerPool::shared().submit([self = shared_from_this()] { self->run_job(); });
  }

  // The lock has been handed over, on the thread that gave it back.
  void granted() {
    bool abandoned = false;
    {
      std::lock_guard lock(mutex_);
      abandoned = abandoned_;
      stage_ = abandoned ? Stage::Over : Stage::Granted;
    }
    if (abandoned) {
      request_.cell->mutex().unlock();
      return;
    }
    try {
      submit_job();
    } catch (const std::exception& e) {
      finish(RunResult(make_cause(std::string("the run could not start: ") + e.what())));
    }
  }

  void run_job() {
    std::unique_lock lock(mutex_);
    if (stage_ != Stage::Granted) return;  // abandoned: the lock was given back
    if (cancelled_) {
      lock.unlock();
      finish(RunResult(cancelled_cause()));
      return;
    }
    stage_ = Stage::Running;
    if (!cancellable_) {
      lock.unlock();
      RunResult result = [&] {
        const CoreLockMark held;  // the session lock, held by this run
        return run_cell(*request_.cell, request_.inputs);
      }();
      finish(std::move(result));
      return;
    }
    start_cancellable(lock);
  }

  // Creates the run options and starts the runtime's run; with the run mutex held.
  void start_cancellable(std::unique_lock<CoreMutex>& lock) {
    const ort::Api& api = ort_api();
    auto completion = std::make_unique<Completion>();
    completion->run = shared_from_this();
    completion->cell = request_.cell;
    completion->inputs = std::move(request_.inputs);
    completion->outputs.assign(request_.cell->output_names().size(), nullptr);
    OrtRunOptions* raw = nullptr;
    if (auto checked = ort_check(api, api.CreateRunOptions(&raw)); !checked) {
      lock.unlock();
      finish(RunResult(std::move(checked).error()));
      return;
    }
    completion->run_options.reset(raw);
    terminable_ = raw;
    if (cancelled_) terminate();
    // The callback may come before RunAsync returns; it takes the run mutex.
    lock.unlock();
    Completion* c = completion.release();  // the callback owns it from the hand-over on
    const auto& names = c->cell->output_names();
    // Everything the call reads of the completion is read before the hand-over.
    OrtSession* session = c->cell->session();
    OrtRunOptions* options = c->run_options.get();
    const char* const* input_names = c->inputs.names().data();
    const OrtValue* const* input_values = c->inputs.values().data();
    const std::size_t input_count = c->inputs.size();
    OrtValue** outputs = c->outputs.data();
    c->handed_over.store(true, std::memory_order_release);
    OrtStatus* status = api.RunAsync(session, options, input_names, input_values, input_count,
                                     names.data(), names.size(), outputs, &on_run_done, c);
    if (status == nullptr) return;
    // Refused (a session of one intra-op thread has no pool to run it on): the same
    // run, synchronous on this worker, stopped through the same run options. A refused
    // RunAsync never calls back, so the completion is still ours.
    api.ReleaseStatus(status);
    c->on_runtime_thread = false;
    OrtStatus* done = nullptr;
    {
      const CoreLockMark held;  // the session lock, held by this run
      done = api.Run(session, options, input_names, input_values, input_count, names.data(),
                     names.size(), outputs);
    }
    on_run_done(c, outputs, names.size(), done);
  }

  // Stops a cancellable run in progress; with the run mutex held.
  void terminate() {
    if (terminable_ == nullptr) return;
    OrtStatus* status = ort_api().RunOptionsSetTerminate(terminable_);
    if (status != nullptr) ort_api().ReleaseStatus(status);
  }

  // Gives the lock back, unless abandoning the run already did.
  void give_back() {
    {
      std::lock_guard lock(mutex_);
      if (std::exchange(stage_, Stage::Over) == Stage::Over) return;
    }
    request_.cell->mutex().unlock();
  }

  // Gives the lock back, then delivers the outcome (continuations run on this thread).
  void finish(RunResult result) {
    give_back();
    state_->complete(asyncs::TaskOutcome<RunResult>::value(std::move(result)));
  }

  RunRequest request_;
  const bool cancellable_;
  std::shared_ptr<RunState> state_;
  CoreMutex mutex_;
  Stage stage_ = Stage::Queued;
  bool abandoned_ = false;
  bool cancelled_ = false;
  AsyncMutex::Ticket ticket_ = 0;
  OrtRunOptions* terminable_ = nullptr;  // while a cancellable run is in progress
};

void on_run_done(void* user_data, OrtValue** outputs, std::size_t num_outputs,
                 OrtStatus* status) noexcept {
  std::unique_ptr<Completion> completion(static_cast<Completion*>(user_data));
  completion->handed_over.load(std::memory_order_acquire);
  std::vector<ValuePtr> owned;
  Cause failure;
  try {
    owned.reserve(completion->outputs.size());
    for (std::size_t i = 0; i < completion->outputs.size(); ++i) {
      owned.emplace_back(status == nullptr && i < num_outputs ? outputs[i] : nullptr);
      if (status != nullptr && completion->outputs[i] != nullptr) {
        ort_api().ReleaseValue(completion->outputs[i]);
      }
    }
    if (status != nullptr) failure = ort_status_cause(ort_api(), status);
  } catch (...) {
    // Out of memory here: report a plain failure without the runtime's text.
    if (status != nullptr) ort_api().ReleaseStatus(status);
    owned.clear();
    failure = make_cause("the run failed");
  }
  std::shared_ptr<PoolRun> run = completion->run;
  run->completed(std::move(completion), std::move(owned), std::move(failure));
  if (WorkerPool::on_worker_thread()) return;
  // Our reference may be the last one to the run and its session.
  release_later(std::move(run));
}

// The task of a PoolRun; destroying it abandons the run.
class PoolRunSource final : public asyncs::TaskSource<RunResult> {
 public:
  explicit PoolRunSource(std::shared_ptr<PoolRun> run) : run_(std::move(run)) {}
  ~PoolRunSource() override { run_->abandon(); }

  std::optional<RunResult> poll(std::function<void()> wake) override {
    return run_->state()->poll(std::move(wake));
  }
  bool complete_with(std::function<void(asyncs::TaskOutcome<RunResult>)>& done) override {
    std::shared_ptr<RunState> state = run_->state();  // `done` may destroy this source
    state->on_complete(std::move(done));
    return true;
  }
  void cancel() override { run_->cancel(); }

 private:
  std::shared_ptr<PoolRun> run_;
};

}  // namespace

asyncs::Task<RunResult> run_async(RunRequest request, bool cancellable) {
  // On a worker with the session free, a run that cannot be cancelled goes on here.
  if (!cancellable && WorkerPool::on_worker_thread() && request.cell->mutex().try_lock()) {
    return asyncs::Task<RunResult>::ready(run_while_locked(std::move(request)));
  }
  auto run = std::make_shared<PoolRun>(std::move(request), cancellable);
  asyncs::Task<RunResult> task(std::make_unique<PoolRunSource>(run));
  run->start();
  return task;
}

}  // namespace quorlith
