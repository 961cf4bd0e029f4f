#include "core/infer/session_run.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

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

RunResult run_locked_session(RunRequest request) {
  SessionCell& cell = *request.cell;
  cell.mutex().lock();
  CellGuard guard(&cell);
  QL_TRY_ASSIGN(std::vector<ValuePtr> outputs,
                run_session(cell.session(), request.inputs, cell.output_names()));
  return collect_session_outputs(outputs);
}

RunResult run_blocking(RunRequest request) {
  return run_locked_session(std::move(request));
}

namespace {

// ---- cancellable: the runtime's asynchronous run ---------------------------

struct AsyncShared {
  enum class Stage { WaitingLock, Granted, Running, Completed, Finished };
  CoreMutex mutex;
  Stage stage = Stage::WaitingLock;
  bool abandoned = false;
  std::function<void()> wake;
  OrtRunOptions* running_options = nullptr;  // while the runtime runs
  std::vector<ValuePtr> outputs;             // on success
  Cause failure;                             // on failure

  void wake_up(std::unique_lock<CoreMutex>& lock) {
    std::function<void()> w = wake;
    lock.unlock();
    if (w) w();
  }
};

// Owned by the runtime's asynchronous run from its start until its callback:
// everything the runtime reads or writes meanwhile.
struct Completion {
  std::shared_ptr<AsyncShared> shared;
  SharedSessionCell cell;  // keeps the session alive while the runtime uses it
  NamedInputs inputs;
  RunOptionsPtr run_options;
  std::vector<OrtValue*> outputs;
  // Set just before the run starts and read first in the callback. The runtime orders
  // the two on its own threads, which a race detector cannot see; this hand-over shows
  // it that everything above was written before the callback reads it.
  std::atomic<bool> handed_over{false};
};

void on_async_run_done(void* user_data, OrtValue** outputs, std::size_t num_outputs,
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
    failure = nullptr;
  }
  std::shared_ptr<AsyncShared> shared = completion->shared;
  {
    std::unique_lock lock(shared->mutex);
    shared->running_options = nullptr;
    if (!shared->abandoned) {
      shared->stage = AsyncShared::Stage::Completed;
      shared->outputs = std::move(owned);
      shared->failure = failure;
      shared->wake_up(lock);
    }
  }
  // The last reference to the session must not be dropped on the session's own
  // thread pool, which is where this callback runs.
  release_later(std::move(completion->cell));
}

class CancellableRunTask final : public asyncs::TaskSource<RunResult> {
 public:
  explicit CancellableRunTask(RunRequest request)
      : request_(std::move(request)), shared_(std::make_shared<AsyncShared>()) {}

  ~CancellableRunTask() override {
    bool unlock = false;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->abandoned = true;
      shared_->wake = nullptr;
      switch (shared_->stage) {
        case AsyncShared::Stage::WaitingLock:
          // A waiter that was handed the lock meanwhile owns it.
          if (queued_ && !request_.cell->mutex().withdraw(ticket_)) unlock = true;
          break;
        case AsyncShared::Stage::Granted:
        case AsyncShared::Stage::Completed:
          unlock = true;
          break;
        case AsyncShared::Stage::Running:
          if (shared_->running_options != nullptr) {
            OrtStatus* status = ort_api().RunOptionsSetTerminate(shared_->running_options);
            if (status != nullptr) ort_api().ReleaseStatus(status);
          }
          unlock = true;
          break;
        case AsyncShared::Stage::Finished:
          break;
      }
    }
    if (unlock) request_.cell->mutex().unlock();
  }

  std::optional<RunResult> poll(std::function<void()> wake) override {
    std::unique_lock lock(shared_->mutex);
    shared_->wake = std::move(wake);
    switch (shared_->stage) {
      case AsyncShared::Stage::WaitingLock:
        if (!queued_) {
          queued_ = true;
          std::weak_ptr<AsyncShared> weak = shared_;
          const bool now = request_.cell->mutex().lock_async(
              [weak] {
                if (auto shared = weak.lock()) {
                  std::unique_lock inner(shared->mutex);
                  shared->stage = AsyncShared::Stage::Granted;
                  shared->wake_up(inner);
                }
              },
              &ticket_);
          if (!now) return std::nullopt;
          shared_->stage = AsyncShared::Stage::Granted;
        } else {
          return std::nullopt;
        }
        [[fallthrough]];
      case AsyncShared::Stage::Granted:
        return start(lock);
      case AsyncShared::Stage::Running:
        return std::nullopt;
      case AsyncShared::Stage::Completed: {
        shared_->stage = AsyncShared::Stage::Finished;
        std::vector<ValuePtr> outputs = std::move(shared_->outputs);
        Cause failure = std::move(shared_->failure);
        lock.unlock();
        RunResult result = failure ? RunResult(std::move(failure))
                           : outputs.empty() && !request_.cell->output_names().empty()
                               ? RunResult(make_cause("the asynchronous run failed"))
                               : collect_session_outputs(outputs);
        outputs.clear();
        finish();
        return result;
      }
      case AsyncShared::Stage::Finished:
        break;
    }
    internal_error("a finished run task was polled");
  }

 private:
  void finish() {
    request_.cell->mutex().unlock();
    request_.cell.reset();
  }

  // Creates the run options and starts the runtime's run, with the lock held.
  std::optional<RunResult> start(std::unique_lock<CoreMutex>& lock) {
    const ort::Api& api = ort_api();
    auto completion = std::make_unique<Completion>();
    completion->shared = shared_;
    completion->cell = request_.cell;
    completion->inputs = std::move(request_.inputs);
    completion->outputs.assign(request_.cell->output_names().size(), nullptr);
    OrtRunOptions* raw = nullptr;
    if (auto checked = ort_check(api, api.CreateRunOptions(&raw)); !checked) {
      return fail(lock, std::move(checked).error());
    }
    completion->run_options.reset(raw);
    Completion* c = completion.get();
    shared_->stage = AsyncShared::Stage::Running;
    shared_->running_options = raw;
    // The callback may fire before RunAsync returns; it takes the shared mutex.
    lock.unlock();
    const auto& names = request_.cell->output_names();
    // Everything the call reads of the completion is read before the hand-over: from
    // then on the callback may be destroying it.
    OrtRunOptions* options = c->run_options.get();
    const char* const* input_names = c->inputs.names().data();
    const OrtValue* const* input_values = c->inputs.values().data();
    const std::size_t input_count = c->inputs.size();
    OrtValue** outputs = c->outputs.data();
    c->handed_over.store(true, std::memory_order_release);
    OrtStatus* status =
        api.RunAsync(request_.cell->session(), options, input_names, input_values, input_count,
                     names.data(), names.size(), outputs, &on_async_run_done, c);
    lock.lock();
    if (status != nullptr) {
      // Refused (a session of one intra-op thread has no pool to run it on): the
      // same run, synchronous on a worker, stopped through the same run options.
      api.ReleaseStatus(status);
      try {
        asyncs::WorkerPool::shared().submit([c] {
          OrtStatus* done =
              ort_api().Run(c->cell->session(), c->run_options.get(), c->inputs.names().data(),
                            c->inputs.values().data(), c->inputs.size(),
                            c->cell->output_names().data(), c->outputs.size(), c->outputs.data());
          on_async_run_done(c, c->outputs.data(), c->outputs.size(), done);
        });
      } catch (const std::exception& e) {
        shared_->running_options = nullptr;
        completion.reset();
        return fail(lock, make_cause(std::string("the run could not start: ") + e.what()));
      }
    }
    completion.release();  // the callback owns it now
    return std::nullopt;
  }

  std::optional<RunResult> fail(std::unique_lock<CoreMutex>& lock, Cause cause) {
    shared_->stage = AsyncShared::Stage::Finished;
    lock.unlock();
    finish();
    return RunResult(std::move(cause));
  }

  RunRequest request_;
  std::shared_ptr<AsyncShared> shared_;
  bool queued_ = false;
  AsyncMutex::Ticket ticket_ = 0;
};

}  // namespace

asyncs::Task<RunResult> run_async(RunRequest request, bool cancellable) {
  if (cancellable) {
    return asyncs::Task<RunResult>(std::make_unique<CancellableRunTask>(std::move(request)));
  }
  return asyncs::WorkerPool::shared().run(
      [request = std::move(request)]() mutable { return run_locked_session(std::move(request)); });
}

}  // namespace quorlith
