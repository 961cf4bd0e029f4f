/*
 * Drives one pending operation through Python's await protocol. Iteration and send both lead to
 * step, which arms the waker, polls once and either ends the coroutine with a value or an
 * exception or hands the Task something to wait on. The state lives inside the Python instance,
 * and its pending pointer doubles as the end marker: finishing, throwing and closing all empty it
 * through drop_pending. The running flag keeps other calls from touching the operation while a
 * poll is under way.
 */
#include "python/asyncio/coroutine.h"

#include <utility>

#include "python/arguments.h"
#include "python/asyncio/waker.h"
#include "python/boundary.h"
#include "python/classes.h"
#include "python/exceptions.h"
#include "python/gil.h"
#include "python/py_ref.h"

namespace quorlith::python::asyncio {
namespace {

struct CoroutineState {
  PyRef name;                                 // interned
  PyRef qualname;                             // "<class>.<name>"
  std::unique_ptr<PendingOperation> pending;  // gone once finished or closed
  Waker waker;                                // the loop and future of the current suspension
  bool running = false;                       // a step is polling (maybe without the GIL)
};

CoroutineState& state_of(PyObject* self) {
  return instance_value<CoroutineState>(self);
}

// Drops the pending operation, the core work first, and the suspension's future.
// Keeps the exception being raised, if any. Nothing in it waits, so the GIL is kept.
void drop_pending(CoroutineState& state) noexcept {
  // Emptied before anything is destroyed, so Python code run by a destructor already finds the
  // coroutine finished.
  std::unique_ptr<PendingOperation> operation = std::move(state.pending);
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  // Teardown may run Python code, which must not see or replace the exception in flight. With none
  // in flight, the restore below clears whatever error the teardown left.
  PyErr_Fetch(&type, &value, &traceback);
  if (operation) {
    // Also reached after a normal end; an AsyncClose is then at its Done stage and has nothing to
    // withdraw.
    operation->abandon_core();
    operation.reset();
  }
  state.waker.clear();
  PyErr_Restore(type, value, traceback);
}

// Refuses a step while another is under way or after the end. Returns false with the
// error set.
bool can_step(const CoroutineState& state) {
  if (state.running) {
    raise_value_error("coroutine already executing");
    return false;
  }
  if (!state.pending) {
    raise_runtime_error("cannot reuse already awaited coroutine");
    return false;
  }
  return true;
}

// Ends the coroutine with `value`: StopIteration carrying it.
PyObject* stop_with(PyObject* value) {
  // The instance is built by hand because PyErr_SetObject would unpack a tuple into constructor
  // arguments: a result of (1, 2) would become StopIteration(1, 2), whose value is just 1.
  PyRef stop = PyRef::steal(PyObject_CallFunctionObjArgs(PyExc_StopIteration, value, nullptr));
  if (!stop) return nullptr;
  PyErr_SetObject(PyExc_StopIteration, stop.get());
  return nullptr;
}

PyObject* step(PyObject* self) {
  CoroutineState& state = state_of(self);
  if (!can_step(state)) return nullptr;
  // Armed before the poll, since another thread may call it as soon as the operation has stored
  // it, even before the poll returns.
  std::function<void()> wake = state.waker.arm();
  PollResult result = PollResult::failed();
  state.running = true;
  try {
    result = state.pending->poll(std::move(wake));
  } catch (...) {
    // Cleared first, so later calls meet a finished coroutine and not one that seems to be
    // executing. The Python error is set before the drop, which preserves it.
    state.running = false;
    raise_current_cpp_exception();
    drop_pending(state);
    return nullptr;
  }
  state.running = false;
  switch (result.state) {
    case PollResult::State::Ready:
      // The operation's objects are let go before the awaiting code resumes; result still holds
      // the value for StopIteration.
      drop_pending(state);
      return stop_with(result.value.get());
    case PollResult::State::Failed:
      drop_pending(state);
      return nullptr;
    case PollResult::State::Pending:
      break;
  }
  // Woken during the poll already: the Task steps again on its next round.
  if (state.waker.fired()) Py_RETURN_NONE;
  return state.waker.suspend();
}

PyObject* coroutine_iternext(PyObject* self) noexcept {
  return guard([&] { return step(self); });
}

// The sent value is ignored because progress comes from polling alone, so send works exactly like
// next.
PyObject* coroutine_send(PyObject* self, PyObject* /*value*/) noexcept {
  return guard([&] { return step(self); });
}

// The exception is not delivered into the operation, which therefore cannot catch it or carry on:
// a Task's cancellation drops the work here and comes straight back out.
PyObject* coroutine_throw(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"exc"};
    static constexpr Signature kSignature{"throw", "Coroutine", kParams, 1};
    PyObject* values[1];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, values)) return nullptr;
    CoroutineState& state = state_of(self);
    if (!can_step(state)) return nullptr;
    drop_pending(state);
    PyObject* exc = values[0];
    if (PyExceptionInstance_Check(exc)) {
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc)), exc);
    } else if (PyExceptionClass_Check(exc)) {
      PyErr_SetNone(exc);
    } else {
      raise_type_error("exceptions must be classes or instances deriving from BaseException");
    }
    return nullptr;
  });
}

// Skips can_step on purpose: closing a finished coroutine finds nothing to drop and returns None,
// so close can be repeated.
PyObject* coroutine_close(PyObject* self, PyObject* /*unused*/) noexcept {
  return guard([&]() -> PyObject* {
    CoroutineState& state = state_of(self);
    if (state.running) return raise_value_error("coroutine already executing");
    drop_pending(state);
    Py_RETURN_NONE;
  });
}

// The coroutine is its own iterator, so a second await reaches the same state instead of starting
// afresh.
PyObject* coroutine_await(PyObject* self) noexcept {
  Py_INCREF(self);
  return self;
}

PyObject* coroutine_name(PyObject* self, void* /*closure*/) noexcept {
  return state_of(self).name.new_ref().release();
}

PyObject* coroutine_qualname(PyObject* self, void* /*closure*/) noexcept {
  return state_of(self).qualname.new_ref().release();
}

// The suspension's future holds the Task that steps this coroutine (its wake-up
// callback), so a Task left pending on a closed loop makes a cycle through here.
int coroutine_traverse(PyObject* self, visitproc visit, void* arg) noexcept {
  // Instances of a heap type own a reference to it, which the collector has to be told about. The
  // two names are strings and cannot form a cycle.
  Py_VISIT(reinterpret_cast<PyObject*>(Py_TYPE(self)));
  const CoroutineState& state = state_of(self);
  if (const int visited = state.waker.traverse(visit, arg)) return visited;
  if (state.pending) return state.pending->traverse(visit, arg);
  return 0;
}

// A running poll is still using the operation, so it is left alone then.
int coroutine_clear(PyObject* self) noexcept {
  InsideGate inside;
  CoroutineState& state = state_of(self);
  if (!state.running) drop_pending(state);
  return 0;
}

// Untracked first, so the collector cannot visit fields that are being torn down. No running check
// is needed, as the caller of a step holds a reference.
void coroutine_dealloc(PyObject* self) noexcept {
  InsideGate inside;
  PyObject_GC_UnTrack(self);
  drop_pending(state_of(self));
  dealloc_instance<CoroutineState>(self);
}

// Together with __await__, these three names make the type pass as a collections.abc.Coroutine,
// which asyncio.create_task requires. The flags on throw tell the interpreter its real signature,
// which the casts hide.
PyMethodDef coroutine_methods[] = {
    {"send", reinterpret_cast<PyCFunction>(&coroutine_send), METH_O, "send($self, _value)\n--\n\n"},
    {"throw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&coroutine_throw)),
     METH_FASTCALL | METH_KEYWORDS, "throw($self, exc)\n--\n\n"},
    {"close", reinterpret_cast<PyCFunction>(&coroutine_close), METH_NOARGS, "close($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef coroutine_getset[] = {
    {"__name__", &coroutine_name, nullptr, nullptr, nullptr},
    {"__qualname__", &coroutine_qualname, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* coroutine_type() {
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&coroutine_dealloc)},
      {Py_tp_traverse, reinterpret_cast<void*>(&coroutine_traverse)},
      {Py_tp_clear, reinterpret_cast<void*>(&coroutine_clear)},
      {Py_tp_iternext, reinterpret_cast<void*>(&coroutine_iternext)},
      {Py_am_await, reinterpret_cast<void*>(&coroutine_await)},
      {Py_tp_methods, coroutine_methods},
      {Py_tp_getset, coroutine_getset},
      {0, nullptr},
  };
  static GilOnceCell<PyObject*> cell;
  return class_type_object(
      cell, {"builtins.Coroutine", nullptr, sizeof(Instance<CoroutineState>), false, slots, true});
}

PyObject* make_coroutine(const char* class_name, const char* name,
                         std::unique_ptr<PendingOperation> operation) {
  PyTypeObject* type = coroutine_type();
  CoroutineState state;
  state.name = PyRef::steal(PyUnicode_InternFromString(name));
  if (!state.name) return nullptr;
  state.qualname = PyRef::steal(PyUnicode_FromFormat("%s.%s", class_name, name));
  if (!state.qualname) return nullptr;
  // Moved in last: on the early returns above, the operation is destroyed without having been
  // polled.
  state.pending = std::move(operation);
  return new_instance<CoroutineState>(type, std::move(state));
}

}  // namespace quorlith::python::asyncio
