/*
 * Gives the running asyncio task a number the first time it asks and finds the same number again
 * later, through a weak-key dictionary from task to number. current_task_owner wraps that lookup
 * so that having no task, or any failure on the way, ends in this thread's own number.
 */
#include "python/asyncio/task_owner.h"

#include <atomic>
#include <optional>

#include "python/keys.h"
#include "python/once_cell.h"
#include "python/py_ref.h"

namespace quorlith::python::asyncio {
namespace {

// Task -> number, forgotten with the task. Kept for the life of the process.
PyObject* task_numbers() {
  static GilOnceCell<PyObject*> cell;
  return kept_object(cell, new_weak_key_dictionary);
}

std::optional<UseOwner> task_owner() {
  static GilOnceCell<PyObject*> cell;
  PyObject* current_task =
      kept_object(cell, [] { return module_attr("asyncio", "current_task").release(); });
  if (current_task == nullptr) return std::nullopt;
  // With no running loop this call raises, and in a loop callback outside a task it returns None;
  // both count as no task.
  PyRef task = PyRef::steal(PyObject_CallNoArgs(current_task));
  if (!task || task.get() == Py_None) return std::nullopt;
  PyObject* numbers = task_numbers();
  if (numbers == nullptr) return std::nullopt;
  PyRef known = PyRef::steal(PyObject_GetItem(numbers, task.get()));
  if (known) {
    const unsigned long long value = PyLong_AsUnsignedLongLong(known.get());
    if (PyErr_Occurred()) return std::nullopt;
    return static_cast<UseOwner>(value);
  }
  PyErr_Clear();
  // The high bit keeps task numbers apart from thread numbers.
  static std::atomic<UseOwner> next{1};
  // The first task gets 2^63 + 1 and the next 2^63 + 2; the counter only grows, so a finished
  // task's number is not handed out again.
  const UseOwner owner = (UseOwner{1} << 63) | next.fetch_add(1);
  PyRef number = PyRef::steal(PyLong_FromUnsignedLongLong(owner));
  if (!number || PyObject_SetItem(numbers, task.get(), number.get()) < 0) return std::nullopt;
  return owner;
}

}  // namespace

UseOwner current_task_owner() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  // The caller's pending exception is set aside because the lookup calls into Python; errors of
  // the lookup are dropped before it is put back.
  PyErr_Fetch(&type, &value, &traceback);
  std::optional<UseOwner> owner = task_owner();
  PyErr_Clear();
  PyErr_Restore(type, value, traceback);
  return owner ? *owner : this_thread_owner();
}

}  // namespace quorlith::python::asyncio
