#pragma once

#include <Python.h>

namespace quorlith::python {

// Adds the coroutine probes to the probe module (and sets its pool's thread limit
// from the environment, as the asyncio submodule does). False with an error set.
bool add_coroutine_probes(PyObject* module);

}  // namespace quorlith::python
