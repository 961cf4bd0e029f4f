// The asyncio Synthesizer: its class, the asynchronous close and context manager, and
// the two members whose frames are their own; the others are shared
// (synthesizer_members.h).

#include <memory>
#include <optional>
#include <utility>

#include "python/asyncio/async_close.h"
#include "python/asyncio/call_frame.h"
#include "python/asyncio/classes.h"
#include "python/asyncio/context_manager.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/task_owner.h"
#include "python/method_table.h"
#include "python/synthesis_stream_members.h"
#include "python/synthesizer_members.h"
#include "synthesizer/load_into_synthesizer.h"

namespace quorlith::python::asyncio {
namespace {

using Members = SynthesizerMembers<Frame>;

// The close of `close` and `__aexit__`: it does not wait for the uses (streams, calls)
// of the task that awaits it.
std::unique_ptr<AsyncClose<SynthesizerCore>> closing(PyObject* self,
                                                     std::shared_ptr<SynthesizerCell> cell) {
  return std::make_unique<AsyncClose<SynthesizerCore>>(PyRef::borrow(self), std::move(cell));
}

PyObject* close_member(PyObject* self) {
  std::shared_ptr<SynthesizerCell>* cell = Members::self_cell(self);
  if (cell == nullptr) return nullptr;
  return make_coroutine(kSynthesizerClassName, "close", closing(self, *cell));
}

PyObject* aenter_member(PyObject* self) {
  std::shared_ptr<SynthesizerCell>* cell = Members::self_cell(self);
  if (cell == nullptr) return nullptr;
  return closable_aenter(self, **cell);
}

// Closes as `close` does; the arguments are held and ignored, so an exception of the
// block propagates.
PyObject* aexit_member(PyObject* self, const FastArgs& call) {
  static constexpr Signature kSignature{"__aexit__", kSynthesizerClassName, kExitParameters, 3};
  ParsedArguments parsed;
  if (!parsed.parse(kSignature, call)) return nullptr;
  std::shared_ptr<SynthesizerCell>* cell = Members::self_cell(self);
  if (cell == nullptr) return nullptr;
  auto operation = closing(self, *cell);
  for (PyObject* arg : parsed.values()) operation->hold(PyRef::borrow(arg));
  return make_coroutine(kSynthesizerClassName, "__aexit__", std::move(operation));
}

// The model's cell is read first, then the synthesizer's; the load runs as one pool
// job that keeps both alive.
class LoadVoiceModelOperation final : public PendingOperation {
 public:
  LoadVoiceModelOperation(PyRef self, std::shared_ptr<SynthesizerCell> cell, PyRef model,
                          LoadVoiceModel::Request request)
      : self_(std::move(self)),
        model_(std::move(model)),
        file_(std::move(request.model)),
        cell_(std::move(cell)),
        on_existing_(request.on_existing) {}

  PollResult poll(std::function<void()> wake) override {
    if (!task_) {
      auto file = CoroutineRead<VoiceModelFileCell::Value>::take(file_);
      if (!file) return PollResult::failed();
      auto synthesizer = CoroutineRead<SynthesizerCore>::take(cell_);
      if (!synthesizer) return PollResult::failed();
      {
        ReleaseGil unlocked;  // its first steps may wait for core locks
        task_.emplace(
            load_voice_model<Pool>((**synthesizer).synthesizer.shared(), **file, on_existing_));
      }
      synthesizer_read_.emplace(std::move(*synthesizer));
      file_read_.emplace(std::move(*file));
    }
    std::optional<Result<void>> loaded = task_->poll(std::move(wake));
    if (!loaded) return PollResult::pending();
    task_.reset();
    synthesizer_read_.reset();
    PyObject* converted = none_or_raise(*loaded);
    file_read_.reset();
    return converted == nullptr ? PollResult::failed() : PollResult::ready(converted);
  }

  void abandon_core() noexcept override { task_.reset(); }

  int traverse(visitproc visit, void* arg) override {
    Py_VISIT(self_.get());
    Py_VISIT(model_.get());
    return 0;
  }

 private:
  // Released from the last to the first: the load, the synthesizer's read, the cell,
  // the model's read, the model, self.
  PyRef self_;
  PyRef model_;
  std::shared_ptr<VoiceModelFileCell> file_;
  std::optional<CoroutineRead<VoiceModelFileCell::Value>> file_read_;
  std::shared_ptr<SynthesizerCell> cell_;
  OnExistingVoiceModelId on_existing_;
  std::optional<CoroutineRead<SynthesizerCore>> synthesizer_read_;
  std::optional<asyncs::Task<Result<void>>> task_;
};

using Made = Result<SynthesisStream<Pool>>;

}  // namespace

PyObject* Frame::load_voice_model(PyObject* self, const FastArgs& call) {
  ParsedArguments parsed;
  if (!parsed.parse(member_signature<LoadVoiceModel>(kFlavour), call)) return nullptr;
  LoadVoiceModel::Request request;
  if (!LoadVoiceModel::convert<Frame>(parsed.values(), &request)) return nullptr;
  std::shared_ptr<SynthesizerCell>* cell = Members::self_cell(self);
  if (cell == nullptr) return nullptr;
  return make_coroutine(
      kSynthesizerClassName, LoadVoiceModel::kName,
      std::make_unique<LoadVoiceModelOperation>(
          PyRef::borrow(self), *cell, PyRef::borrow(parsed.values()[0]), std::move(request)));
}

// The receiver comes first here. At the await: the range, then the cell, read only to
// take the shared part, so that a close started meanwhile is not held up by the
// precomputation. The stream's hold on the cell belongs to the task that awaited it.
PyObject* Frame::streaming_synthesis(PyObject* self, const FastArgs& call) {
  ParsedArguments parsed;
  if (!parsed.parse(member_signature<StreamingSynthesis>(kFlavour), call)) return nullptr;
  std::shared_ptr<SynthesizerCell>* receiver_cell = Members::self_cell(self);
  if (receiver_cell == nullptr) return nullptr;
  std::shared_ptr<SynthesizerCell> cell = *receiver_cell;
  StreamingSynthesis::Request request;
  if (!StreamingSynthesis::convert(parsed.values(), &request)) return nullptr;
  auto open = [cell, request = std::move(request)]() mutable -> std::optional<Opened<Made>> {
    if (!StreamingSynthesis::check_range(request)) return std::nullopt;
    auto shared = under_read(*cell, [](const SynthesizerCore& core) {
      return std::shared_ptr<const SynthesizerShared>(core.synthesizer.shared());
    });
    if (!shared) return std::nullopt;
    ReleaseGil unlocked;  // its first steps run here, as in operation_under_read
    Pool::StepsHere here;
    return Opened<Made>{nullptr,
                        StreamingSynthesis::run<Pool>(std::move(*shared), std::move(request))};
  };
  auto finish = [cell](Made made) -> PyObject* {
    if (!made) return raise_error(made.error());
    return SynthesisStreamMembers<Frame>::make(std::move(*made),
                                               cell->try_hold(current_task_owner()));
  };
  return make_coroutine(kSynthesizerClassName, StreamingSynthesis::kName,
                        std::make_unique<TaskOperation<Made>>(PyRef::borrow(self), std::move(open),
                                                              std::move(finish)));
}

PyTypeObject* synthesizer_type() {
  return synthesizer_class<Frame>({
      method<close_member>("close", "close($self)\n--\n\n"),
      method<aenter_member>("__aenter__", "__aenter__($self)\n--\n\n"),
      method<aexit_member>("__aexit__", "__aexit__($self, exc_type, exc_value, traceback)\n--\n\n"),
  });
}

}  // namespace quorlith::python::asyncio
