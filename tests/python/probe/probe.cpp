// `_ql_probe`: a test-only extension built from the binding's own code, for the
// mechanisms that no public class reaches without a voice model: the closable cell,
// records written under a lock, the boundary's handling of C++ exceptions and the
// argument parser. It installs its own logging bridge (it has its own copy of the
// core's log state).

#include <Python.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "asyncs/worker_pool.h"
#include "base/error.h"
#include "base/log.h"
#include "core/infer/infer_error.h"
#include "probe_coroutines.h"
#include "python/arguments.h"
#include "python/boundary.h"
#include "python/closable.h"
#include "python/exceptions.h"
#include "python/gil.h"
#include "python/logging_bridge.h"
#include "python/py_ref.h"

namespace quorlith::python {
namespace {

std::mutex section_mutex;
std::shared_ptr<Closable<int>> cell;

PyObject* write_record(PyObject*, PyObject* args) noexcept {
  return guard([&]() -> PyObject* {
    int level = 0;
    const char* target = nullptr;
    const char* message = nullptr;
    if (!PyArg_ParseTuple(args, "iss", &level, &target, &message)) return nullptr;
    log::write(static_cast<log::Level>(level), target, message);
    Py_RETURN_NONE;
  });
}

// Writes a warning while holding the section's lock.
PyObject* warn_in_locked_section(PyObject*, PyObject* args) noexcept {
  return guard([&]() -> PyObject* {
    const char* message = nullptr;
    if (!PyArg_ParseTuple(args, "s", &message)) return nullptr;
    log::LockedSection locked(section_mutex);
    log::warn("quorlith_core::probe::section", message);
    Py_RETURN_NONE;
  });
}

// Takes the section's lock, as a call into the library would.
PyObject* enter_section(PyObject*, PyObject*) noexcept {
  return guard([&]() -> PyObject* {
    std::lock_guard locked(section_mutex);
    Py_RETURN_NONE;
  });
}

PyObject* cell_open(PyObject*, PyObject* args) noexcept {
  return guard([&]() -> PyObject* {
    static std::string name;
    const char* class_name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &class_name)) return nullptr;
    name = class_name;
    cell = std::make_shared<Closable<int>>(7, name.c_str());
    Py_RETURN_NONE;
  });
}

// Calls `callback` while holding the read side, as a call that runs Python code.
PyObject* cell_read(PyObject*, PyObject* callback) noexcept {
  return guard([&]() -> PyObject* {
    std::shared_ptr<Closable<int>> held = cell;
    auto read = held->read();
    if (!read) return nullptr;
    if (callback == Py_None) return PyLong_FromLong(**read);
    return PyObject_CallFunctionObjArgs(callback, nullptr);
  });
}

// Writes a warning while holding the read side, as a call that logs.
PyObject* cell_read_logging(PyObject*, PyObject* args) noexcept {
  return guard([&]() -> PyObject* {
    const char* message = nullptr;
    if (!PyArg_ParseTuple(args, "s", &message)) return nullptr;
    std::shared_ptr<Closable<int>> held = cell;
    auto read = held->read();
    if (!read) return nullptr;
    log::warn("quorlith_core::probe::call", message);
    return PyLong_FromLong(**read);
  });
}

PyObject* cell_close(PyObject*, PyObject* without_gil) noexcept {
  return guard([&]() -> PyObject* {
    std::shared_ptr<Closable<int>> held = cell;
    const int release = PyObject_IsTrue(without_gil);
    if (release < 0) return nullptr;
    held->close_blocking(release ? ClosingWait::WithoutGil : ClosingWait::WithGil);
    Py_RETURN_NONE;
  });
}

// Worker-pool jobs that call `callback` with the GIL again and again until the
// interpreter shuts down, and one that never ends: the process must still exit cleanly.
PyObject* start_gil_users_on_pool(PyObject*, PyObject* args) noexcept {
  return guard([&]() -> PyObject* {
    long n = 0;
    PyObject* callback = nullptr;
    if (!PyArg_ParseTuple(args, "lO", &n, &callback)) return nullptr;
    Py_INCREF(callback);  // kept for the life of the process
    for (long i = 0; i < n; ++i) {
      asyncs::WorkerPool::shared().submit([callback] {
        const auto call = [callback] {
          PyRef result = PyRef::steal(PyObject_CallNoArgs(callback));
          if (!result) PyErr_Clear();
        };
        while (with_gil(call)) std::this_thread::sleep_for(std::chrono::microseconds(200));
      });
    }
    asyncs::WorkerPool::shared().submit([] {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    });
    Py_RETURN_NONE;
  });
}

// Waits without the GIL until the interpreter is being finalised (at most `seconds`),
// then takes the GIL back, as a Python thread blocked in the library would.
PyObject* wait_without_gil_until_exit(PyObject*, PyObject* seconds) noexcept {
  return guard([&]() -> PyObject* {
    const double limit = PyFloat_AsDouble(seconds);
    if (limit == -1.0 && PyErr_Occurred()) return nullptr;
    {
      ReleaseGil unlocked;
      const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
      while (Py_IsInitialized() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
    Py_RETURN_NONE;
  });
}

PyObject* fail(PyObject*, PyObject* args) noexcept {
  return guard([&]() -> PyObject* {
    const char* how = nullptr;
    if (!PyArg_ParseTuple(args, "s", &how)) return nullptr;
    const std::string_view kind = how;
    if (kind == "internal") internal_error("too short: 3");
    if (kind == "bad_alloc") throw std::bad_alloc();
    throw 42;
  });
}

// parse(*args, **kwargs) against f(a, b=..., *, c=...) or, as a method, X.m(a).
PyObject* parse(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static constexpr const char* kPositional[] = {"a", "b"};
    static constexpr const char* kKeywordOnly[] = {"c"};
    static constexpr Signature kSignature{"f", nullptr, kPositional, 1, kKeywordOnly};
    PyObject* values[3];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, values)) return nullptr;
    PyRef out = PyRef::steal(PyTuple_New(3));
    if (!out) return nullptr;
    for (int i = 0; i < 3; ++i) {
      PyObject* v = values[i] != nullptr ? values[i] : Py_None;
      Py_INCREF(v);
      PyTuple_SetItem(out.get(), i, v);
    }
    return out.release();
  });
}

PyObject* parse_method(PyObject*, PyObject* args, PyObject* kwargs) noexcept {
  return guard([&]() -> PyObject* {
    static constexpr const char* kPositional[] = {"word", "priority"};
    static constexpr Signature kSignature{"add_word", "UserDict", kPositional, 2};
    PyObject* values[2];
    if (!parse_tuple_and_dict(kSignature, args, kwargs, values)) return nullptr;
    Py_RETURN_NONE;
  });
}

// Raises `exception` and applies the argument rule for `name`.
PyObject* prefixed(PyObject*, PyObject* args) noexcept {
  return guard([&]() -> PyObject* {
    const char* name = nullptr;
    PyObject* exception = nullptr;
    if (!PyArg_ParseTuple(args, "sO", &name, &exception)) return nullptr;
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
    prefix_argument_error(name);
    return nullptr;
  });
}

// An InvalidQuery error with two causes.
PyObject* raise_chained(PyObject*, PyObject*) noexcept {
  return guard([&]() -> PyObject* {
    Cause inner = make_cause("innermost");
    Cause outer = make_cause("outer", inner);
    return raise_error(Error(errors::RunModel{nullptr, outer}));
  });
}

PyMethodDef methods[] = {
    {"write_record", write_record, METH_VARARGS, nullptr},
    {"warn_in_locked_section", warn_in_locked_section, METH_VARARGS, nullptr},
    {"enter_section", enter_section, METH_NOARGS, nullptr},
    {"cell_open", cell_open, METH_VARARGS, nullptr},
    {"cell_read", cell_read, METH_O, nullptr},
    {"cell_read_logging", cell_read_logging, METH_VARARGS, nullptr},
    {"cell_close", cell_close, METH_O, nullptr},
    {"start_gil_users_on_pool", start_gil_users_on_pool, METH_VARARGS, nullptr},
    {"wait_without_gil_until_exit", wait_without_gil_until_exit, METH_O, nullptr},
    {"fail", fail, METH_VARARGS, nullptr},
    {"parse", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(parse)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"parse_method", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(parse_method)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"prefixed", prefixed, METH_VARARGS, nullptr},
    {"raise_chained", raise_chained, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_ql_probe", nullptr, 0, methods, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace quorlith::python

PyMODINIT_FUNC PyInit__ql_probe() {
  using namespace quorlith::python;
  return guard([]() -> PyObject* {
    PyRef module = PyRef::steal(PyModule_Create2(&module_def, PYTHON_ABI_VERSION));
    if (!module) return nullptr;
    install_logging_bridge();
    if (!gil_gate::install_shutdown_hook()) return nullptr;
    if (!add_coroutine_probes(module.get())) return nullptr;
    return module.release();
  });
}
