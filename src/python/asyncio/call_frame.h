#pragma once

// The frame of the asyncio members. At the call: the arguments are parsed and
// converted, then the receiver is checked (after the arguments, unlike the blocking
// frame), and the errors of both are raised by the call itself. A coroutine member
// then moves its receiver and request into a pending operation (pending_operation.h)
// and returns its coroutine (coroutine.h): nothing is read or started before the
// first await. At the first await, on the event-loop thread: the object's cell is
// read (a close in progress or done is a ValueError), the core operation of the
// worker-pool flavour starts and is polled to its end; its value is converted once
// the read is let go.
//
// The members' own parts (operations.h) are shared with the blocking flavour; this
// frame runs them:
//
//   method<Frame::synthesizer_member<Tts>>(Tts::kName, Tts::kAsyncioDoc)

#include <Python.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "asyncs/flavour.h"
#include "asyncs/task.h"
#include "asyncs/worker_pool.h"
#include "python/api_flavour.h"
#include "python/arguments.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/pending_operation.h"
#include "python/asyncio/task_owner.h"
#include "python/classes.h"
#include "python/closable.h"
#include "python/gil.h"
#include "python/operations.h"
#include "python/synthesizer_cell.h"

namespace quorlith::python::asyncio {

PyTypeObject* synthesizer_type();
PyTypeObject* onnxruntime_type();
PyTypeObject* open_jtalk_type();
PyTypeObject* voice_model_file_type();
PyTypeObject* synthesis_stream_type();

using Pool = asyncs::BlockingThreadPool;

// The value type of a Task.
template <class>
struct TaskValue;
template <class T>
struct TaskValue<asyncs::Task<T>> {
  using type = T;
};

// Lets an object go on the worker pool, as a close releases it: closing files and
// freeing sessions is blocking work.
template <class T>
void release_on_pool(std::shared_ptr<T> object) {
  try {
    asyncs::WorkerPool::shared().submit([object = std::move(object)]() mutable { object.reset(); });
  } catch (...) {
    // No worker can start: the object goes here.
  }
}

// A coroutine's use of a cell, taken at its first await for the task that awaits it
// (task_owner.h). Should that task's own close have closed the cell meanwhile, the
// object goes with this use, on the worker pool.
template <class T>
class CoroutineRead {
 public:
  // The use, or nothing with the closed or being-closed ValueError set.
  static std::optional<CoroutineRead> take(std::shared_ptr<Closable<T>> cell) {
    std::optional<typename Closable<T>::ReadGuard> guard = cell->read(current_task_owner());
    if (!guard) return std::nullopt;
    return CoroutineRead(std::move(cell), std::move(*guard));
  }
  CoroutineRead(CoroutineRead&&) noexcept = default;
  CoroutineRead& operator=(CoroutineRead&&) = delete;
  ~CoroutineRead() {
    if (std::shared_ptr<T> last = guard_.release_last()) release_on_pool(std::move(last));
  }
  T& operator*() const { return *guard_; }

 private:
  CoroutineRead(std::shared_ptr<Closable<T>> cell, typename Closable<T>::ReadGuard guard)
      : cell_(std::move(cell)), guard_(std::move(guard)) {}
  std::shared_ptr<Closable<T>> cell_;
  typename Closable<T>::ReadGuard guard_;
};

// The pending operation of a member that runs `start(core)` (a Task of T) under a use
// of the cell taken at the first await; `finish` converts the value with the GIL after
// the use is given back.
template <class T, class Start>
std::unique_ptr<TaskOperation<T>> operation_under_read(PyObject* self,
                                                       std::shared_ptr<SynthesizerCell> cell,
                                                       Start start,
                                                       typename TaskOperation<T>::Finish finish) {
  return std::make_unique<TaskOperation<T>>(
      PyRef::borrow(self),
      [cell = std::move(cell), start = std::move(start)]() mutable -> std::optional<Opened<T>> {
        std::optional<CoroutineRead<SynthesizerCore>> read =
            CoroutineRead<SynthesizerCore>::take(cell);
        if (!read) return std::nullopt;
        std::optional<asyncs::Task<T>> task;
        {
          // Its light first steps run here, on the loop's thread, up to its first run
          // or job; they may wait for core locks, which is never done with the GIL.
          ReleaseGil unlocked;
          Pool::StepsHere here;
          task.emplace(start(**read));
        }
        return Opened<T>{std::make_shared<CoroutineRead<SynthesizerCore>>(std::move(*read)),
                         std::move(*task)};
      },
      std::move(finish));
}

struct Frame {
  static constexpr Flavour kFlavour = Flavour::Asyncio;
  using Execution = Pool;
  // Texts are copied at the call: the coroutine owns them.
  using Text = std::string;

  static PyTypeObject* synthesizer_type() { return asyncio::synthesizer_type(); }
  static PyTypeObject* onnxruntime_type() { return asyncio::onnxruntime_type(); }
  static PyTypeObject* open_jtalk_type() { return asyncio::open_jtalk_type(); }
  static PyTypeObject* voice_model_file_type() { return asyncio::voice_model_file_type(); }
  static PyTypeObject* user_dict_type();
  static PyTypeObject* synthesis_stream_type() { return asyncio::synthesis_stream_type(); }

  // A Synthesizer member that runs one core operation as a coroutine, under a read of
  // the cell from its first await to the operation's end.
  template <class Op>
  static PyObject* synthesizer_member(PyObject* self, const FastArgs& call) {
    using Request = typename Op::template Request<Frame>;
    ParsedArguments parsed;
    if (!parsed.parse(member_signature<Op>(kFlavour), call)) return nullptr;
    Request request;
    if (!Op::template convert<Frame>(parsed.values(), &request)) return nullptr;
    std::shared_ptr<SynthesizerCell>* cell = synthesizer_receiver(self, synthesizer_type());
    if (cell == nullptr) return nullptr;
    using T = typename TaskValue<decltype(Op::template run<Frame>(
        std::declval<const SynthesizerCore&>(), std::declval<Request>()))>::type;
    return make_coroutine(Op::kClassName, Op::kName,
                          operation_under_read<T>(
                              self, *cell,
                              [request = std::move(request)](const SynthesizerCore& core) mutable {
                                return Op::template run<Frame>(core, std::move(request));
                              },
                              Op::to_python));
  }

  // A Synthesizer member that runs at the call, under a read of the cell.
  template <class Op>
  static PyObject* synthesizer_now(PyObject* self, const FastArgs& call) {
    ParsedArguments parsed;
    if (!parsed.parse(member_signature<Op>(kFlavour), call)) return nullptr;
    typename Op::template Request<Frame> request;
    if (!Op::template convert<Frame>(parsed.values(), &request)) return nullptr;
    std::shared_ptr<SynthesizerCell>* cell = synthesizer_receiver(self, synthesizer_type());
    if (cell == nullptr) return nullptr;
    auto outcome = under_read(**cell, [&](const SynthesizerCore& core) {
      return Op::template run<Frame>(core, std::move(request));
    });
    if (!outcome) return nullptr;
    return Op::to_python(std::move(*outcome));
  }

  // A member of OpenJtalk or UserDict (no cell) that runs one core operation on the
  // object's payload as a coroutine; the payload is a shared handle, copied in.
  template <class Op>
  static PyObject* object_member(PyObject* self, const FastArgs& call) {
    using Payload = typename Op::Payload;
    using Request = typename Op::template Request<Frame>;
    ParsedArguments parsed;
    if (!parsed.parse(member_signature<Op>(kFlavour), call)) return nullptr;
    Request request;
    if (!Op::template convert<Frame>(parsed.values(), &request)) return nullptr;
    Payload* payload = receiver<Payload>(self, Op::template type<Frame>(), Op::kClassName);
    if (payload == nullptr) return nullptr;
    using T = typename TaskValue<decltype(Op::template run<Frame>(std::declval<const Payload&>(),
                                                                  std::declval<Request>()))>::type;
    auto operation = std::make_unique<TaskOperation<T>>(
        PyRef::borrow(self),
        [payload = *payload, request = std::move(request)]() mutable -> std::optional<Opened<T>> {
          ReleaseGil unlocked;  // its start may wait for core locks
          return Opened<T>{nullptr, Op::template run<Frame>(payload, std::move(request))};
        },
        [payload = *payload](T outcome) { return Op::to_python(payload, std::move(outcome)); });
    return make_coroutine(Op::kClassName, Op::kName, std::move(operation));
  }

  // The members with frames of their own (synthesizer.cpp).
  static PyObject* load_voice_model(PyObject* self, const FastArgs& call);
  static PyObject* streaming_synthesis(PyObject* self, const FastArgs& call);
};

}  // namespace quorlith::python::asyncio
