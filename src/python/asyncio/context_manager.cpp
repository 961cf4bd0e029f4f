/*
 * Wraps an object in an asyncio future that is done from the start, so awaiting it gives that
 * object back without suspending the Task.
 */
#include "python/asyncio/context_manager.h"

#include "python/py_ref.h"

namespace quorlith::python::asyncio {

PyObject* completed_future(PyObject* self) {
  PyRef module = PyRef::steal(PyImport_ImportModule("asyncio"));
  if (!module) return nullptr;
  PyRef loop = PyRef::steal(PyObject_CallMethod(module.get(), "get_running_loop", nullptr));
  if (!loop) return nullptr;
  PyRef future_class = PyRef::steal(PyObject_GetAttrString(module.get(), "Future"));
  if (!future_class) return nullptr;
  // Future takes its loop by keyword only, hence the empty positional tuple beside the dict.
  PyRef no_args = PyRef::steal(PyTuple_New(0));
  PyRef kwargs = PyRef::steal(PyDict_New());
  if (!no_args || !kwargs || PyDict_SetItemString(kwargs.get(), "loop", loop.get()) < 0) {
    return nullptr;
  }
  PyRef future = PyRef::steal(PyObject_Call(future_class.get(), no_args.get(), kwargs.get()));
  if (!future) return nullptr;
  // The returned None is dropped; only failure matters here.
  PyRef set = PyRef::steal(PyObject_CallMethod(future.get(), "set_result", "O", self));
  if (!set) return nullptr;
  return future.release();
}

}  // namespace quorlith::python::asyncio
