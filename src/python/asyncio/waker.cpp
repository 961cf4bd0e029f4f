#include "python/asyncio/waker.h"

#include <system_error>
#include <utility>

#include "asyncs/core_mutex.h"
#include "asyncs/worker_pool.h"
#include "python/gil.h"
#include "python/once_cell.h"
#include "python/py_ref.h"

namespace quorlith::python::asyncio {
namespace {

// Scheduled on the loop: resolves the suspension's future unless the Task has
// cancelled it meanwhile.
PyObject* resolve_suspension(PyObject*, PyObject* future) noexcept {
  PyRef done = PyRef::steal(PyObject_CallMethod(future, "done", nullptr));
  if (!done) return nullptr;
  const int is_done = PyObject_IsTrue(done.get());
  if (is_done < 0) return nullptr;
  if (is_done == 0) {
    PyRef set = PyRef::steal(PyObject_CallMethod(future, "set_result", "O", Py_None));
    if (!set) return nullptr;
  }
  Py_RETURN_NONE;
}

PyMethodDef resolve_suspension_def = {"_resolve_suspension", resolve_suspension, METH_O, nullptr};

// Both kept for the life of the process.
PyObject* resolve_callback() {
  static GilOnceCell<PyObject*> cell;
  PyObject* const* made = cell.get_or_init([]() -> std::optional<PyObject*> {
    PyObject* callback = PyCFunction_NewEx(&resolve_suspension_def, nullptr, nullptr);
    if (callback == nullptr) return std::nullopt;
    return callback;
  });
  return made == nullptr ? nullptr : *made;
}

PyObject* get_running_loop_function() {
  static GilOnceCell<PyObject*> cell;
  PyObject* const* found = cell.get_or_init([]() -> std::optional<PyObject*> {
    PyRef module = PyRef::steal(PyImport_ImportModule("asyncio"));
    if (!module) return std::nullopt;
    PyObject* function = PyObject_GetAttrString(module.get(), "get_running_loop");
    if (function == nullptr) return std::nullopt;
    return function;
  });
  return found == nullptr ? nullptr : *found;
}

void wake_with_gil(const std::shared_ptr<WakerRecord>& record) {
  with_gil([&] { record->wake(); });
}

}  // namespace

WakerRecord::~WakerRecord() {
  if (loop_ == nullptr && future_ == nullptr) return;
  // Skipped at interpreter shutdown: the two then stay referenced.
  with_gil([&] {
    Py_XDECREF(future_);
    Py_XDECREF(loop_);
  });
}

void WakerRecord::reset() {
  Py_CLEAR(future_);
  Py_CLEAR(loop_);
  fired_ = false;
  scheduled_ = false;
}

PyObject* WakerRecord::suspend() {
  PyObject* lookup = get_running_loop_function();
  if (lookup == nullptr) return nullptr;
  PyRef loop = PyRef::steal(PyObject_CallNoArgs(lookup));
  if (!loop) return nullptr;
  PyRef future = PyRef::steal(PyObject_CallMethod(loop.get(), "create_future", nullptr));
  if (!future) return nullptr;
  PyRef iterator = PyRef::steal(PyObject_GetIter(future.get()));
  if (!iterator) return nullptr;
  PyObject* yielded = PyIter_Next(iterator.get());
  if (yielded == nullptr) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, "a new future was already done");
    return nullptr;
  }
  // Making the future runs Python code, during which the GIL can pass to a thread
  // that wakes this record: that wake-up found no future and only set `fired_`, so
  // the Task steps again at once instead of waiting on a future nobody resolves.
  if (fired_) {
    Py_DECREF(yielded);
    Py_RETURN_NONE;
  }
  Py_CLEAR(future_);
  Py_CLEAR(loop_);
  scheduled_ = false;
  loop_ = loop.release();
  future_ = future.release();
  return yielded;
}

void WakerRecord::wake() {
  if (future_ == nullptr) {
    fired_ = true;
    return;
  }
  if (scheduled_) return;
  PyObject* callback = resolve_callback();
  PyRef scheduled;
  if (callback != nullptr) {
    scheduled =
        PyRef::steal(PyObject_CallMethod(loop_, "call_soon_threadsafe", "OO", callback, future_));
  }
  if (scheduled) {
    scheduled_ = true;
    return;
  }
  // A loop that has been closed never resumes the coroutine: the wake-up is dropped.
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyRef closed = PyRef::steal(PyObject_CallMethod(loop_, "is_closed", nullptr));
  const int is_closed = closed ? PyObject_IsTrue(closed.get()) : -1;
  if (is_closed == 1) {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return;
  }
  PyErr_Clear();
  PyErr_Restore(type, value, traceback);
  PyErr_WriteUnraisable(loop_);
}

std::function<void()> wake_function(std::shared_ptr<WakerRecord> record) {
  return [record = std::move(record)] {
    if (core_locks_held() == 0) {
      wake_with_gil(record);
      return;
    }
    try {
      asyncs::WorkerPool::shared().submit([record] { wake_with_gil(record); });
    } catch (...) {
      // No thread to hand it to: the coroutine is not resumed, like on a closed loop.
    }
  };
}

}  // namespace quorlith::python::asyncio
