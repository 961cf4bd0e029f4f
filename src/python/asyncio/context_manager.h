#pragma once

// `__aenter__` of the closable asyncio classes: the cell read taken and let go at
// once (a closed or closing object raises here), then an `asyncio.Future` of the
// running loop already completed with `self`.

#include <Python.h>

#include "python/closable.h"

namespace quorlith::python::asyncio {

// The completed future; null with the loop lookup's RuntimeError outside a loop.
PyObject* completed_future(PyObject* self);

template <class T>
PyObject* closable_aenter(PyObject* self, Closable<T>& cell) {
  if (!cell.read()) return nullptr;
  return completed_future(self);
}

}  // namespace quorlith::python::asyncio
