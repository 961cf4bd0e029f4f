// Coroutines of the binding over worker-pool jobs that need no voice model: a job
// that sleeps and returns its argument, counting what ran, so that tests can watch
// starting, waking, abandoning and the pool's thread limit.

#include "probe_coroutines.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "asyncs/flavour.h"
#include "asyncs/worker_pool.h"
#include "base/error.h"
#include "base/log.h"
#include "base/result.h"
#include "core/infer/infer_error.h"
#include "python/args.h"
#include "python/arguments.h"
#include "python/asyncio/async_close.h"
#include "python/asyncio/call_frame.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/pending_operation.h"
#include "python/asyncio/pool_limit.h"
#include "python/boundary.h"
#include "python/closable.h"
#include "python/exceptions.h"
#include "python/py_ref.h"

namespace quorlith::python {
namespace {

using asyncio::Opened;
using asyncio::TaskOperation;

struct Counts {
  std::atomic<long> started{0};
  std::atomic<long> finished{0};
  std::atomic<long> saw_cancel{0};
  std::atomic<long> running{0};
  std::atomic<long> most_running{0};
};

Counts& counts() {
  static Counts* c = new Counts();
  return *c;
}

// Sleeps `seconds` in slices, stopping early once cancelled.
Result<int> sleeping_job(double seconds, std::string_view outcome,
                         const asyncs::CancelToken& cancel) {
  Counts& c = counts();
  c.started++;
  const long now = ++c.running;
  long most = c.most_running.load();
  while (now > most && !c.most_running.compare_exchange_weak(most, now)) {
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool cancelled = false;
  while (std::chrono::steady_clock::now() < until) {
    if (cancel.cancelled()) {
      cancelled = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  --c.running;
  if (cancelled) c.saw_cancel++;
  c.finished++;
  if (outcome == "internal") internal_error("too short: 3");
  if (outcome == "error") return Error(errors::RunModel{nullptr, make_cause("the job failed")});
  return 0;
}

// pool_job(value, seconds, outcome="ok"): a coroutine whose job sleeps `seconds` on
// the pool and then gives `value` ("error": RunModelError; "internal": a panic).
PyObject* pool_job(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"value", "seconds", "outcome"};
    static constexpr Signature kSignature{"pool_job", nullptr, kParams, 2};
    PyObject* v[3];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    const double seconds = PyFloat_AsDouble(v[1]);
    if (seconds == -1.0 && PyErr_Occurred()) return nullptr;
    std::string outcome = "ok";
    if (v[2] != nullptr && !extract_text_arg(v[2], "outcome", &outcome)) return nullptr;
    PyObject* value = v[0];
    auto operation = std::make_unique<TaskOperation<Result<int>>>(
        PyRef{},
        [seconds, outcome]() -> std::optional<Opened<Result<int>>> {
          return Opened<Result<int>>{nullptr,
                                     asyncs::BlockingThreadPool::run(
                                         [seconds, outcome](const asyncs::CancelToken& cancel) {
                                           return sleeping_job(seconds, outcome, cancel);
                                         })};
        },
        [value](Result<int> result) -> PyObject* {
          if (!into_py_result(std::move(result))) return nullptr;
          Py_INCREF(value);
          return value;
        });
    operation->hold(PyRef::borrow(value));
    return asyncio::make_coroutine("Probe", "pool_job", std::move(operation));
  });
}

// ready(value): a coroutine whose task has its value at once.
PyObject* ready(PyObject*, PyObject* value) noexcept {
  return guard([&]() -> PyObject* {
    auto operation = std::make_unique<TaskOperation<int>>(
        PyRef::borrow(value),
        []() -> std::optional<Opened<int>> {
          return Opened<int>{nullptr, asyncs::Task<int>::ready(0)};
        },
        [value](int) -> PyObject* {
          Py_INCREF(value);
          return value;
        });
    return asyncio::make_coroutine("Probe", "ready", std::move(operation));
  });
}

// refused(): a coroutine whose opening fails (as a closed object's would).
PyObject* refused(PyObject*, PyObject*) noexcept {
  return guard([&]() -> PyObject* {
    auto operation = std::make_unique<TaskOperation<int>>(
        PyRef{},
        []() -> std::optional<Opened<int>> {
          raise_value_error("The `Probe` is closed");
          return std::nullopt;
        },
        [](int) -> PyObject* { Py_RETURN_NONE; });
    return asyncio::make_coroutine("Probe", "refused", std::move(operation));
  });
}

// job_counts() -> (started, finished, saw_cancel, most running at once); resets.
PyObject* job_counts(PyObject*, PyObject*) noexcept {
  return guard([&]() -> PyObject* {
    Counts& c = counts();
    PyObject* out = Py_BuildValue("(llll)", c.started.exchange(0), c.finished.exchange(0),
                                  c.saw_cancel.exchange(0), c.most_running.exchange(0));
    return out;
  });
}

PyObject* pool_thread_limit(PyObject*, PyObject*) noexcept {
  return guard([&]() -> PyObject* {
    return PyLong_FromSize_t(asyncs::WorkerPool::shared().thread_limit());
  });
}

// A closable cell for the asyncio form: jobs that hold its read across suspensions
// and the asynchronous close.
std::shared_ptr<Closable<int>>& async_cell() {
  static std::shared_ptr<Closable<int>> cell;
  return cell;
}

PyObject* async_cell_open(PyObject*, PyObject*) noexcept {
  return guard([&]() -> PyObject* {
    async_cell() = std::make_shared<Closable<int>>(7, "Probe");
    Py_RETURN_NONE;
  });
}

// async_cell_read(): 7, or the being-closed or closed ValueError.
PyObject* async_cell_read(PyObject*, PyObject*) noexcept {
  return guard([&]() -> PyObject* {
    std::shared_ptr<Closable<int>> cell = async_cell();
    auto read = cell->read();
    if (!read) return nullptr;
    return PyLong_FromLong(**read);
  });
}

// async_cell_job(seconds, warning=None): takes a use of the cell for the awaiting
// task at its first step (writing `warning` there, on the loop thread, while it holds
// the use) and holds it while its job sleeps; gives the cell's value.
PyObject* async_cell_job(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) noexcept {
  return guard([&]() -> PyObject* {
    static constexpr const char* kParams[] = {"seconds", "warning"};
    static constexpr Signature kSignature{"async_cell_job", nullptr, kParams, 1};
    PyObject* v[2];
    if (!parse_fastcall(kSignature, args, nargs, kwnames, v)) return nullptr;
    const double seconds = PyFloat_AsDouble(v[0]);
    if (seconds == -1.0 && PyErr_Occurred()) return nullptr;
    std::string warning;
    if (v[1] != nullptr && !extract_text_arg(v[1], "warning", &warning)) return nullptr;
    std::shared_ptr<Closable<int>> cell = async_cell();
    auto operation = std::make_unique<TaskOperation<int>>(
        PyRef{},
        [cell, seconds, warning]() -> std::optional<Opened<int>> {
          auto read = asyncio::CoroutineRead<int>::take(cell);
          if (!read) return std::nullopt;
          if (!warning.empty()) log::warn("quorlith_core::probe::call", warning);
          const int value = **read;
          return Opened<int>{
              std::make_shared<asyncio::CoroutineRead<int>>(std::move(*read)),
              asyncs::BlockingThreadPool::run([seconds, value](const asyncs::CancelToken& cancel) {
                (void)sleeping_job(seconds, "ok", cancel);
                return value;
              })};
        },
        [](int value) -> PyObject* { return PyLong_FromLong(value); });
    return asyncio::make_coroutine("Probe", "cell_job", std::move(operation));
  });
}

PyObject* async_cell_close(PyObject*, PyObject*) noexcept {
  return guard([&]() -> PyObject* {
    return asyncio::make_coroutine(
        "Probe", "close", std::make_unique<asyncio::AsyncClose<int>>(PyRef{}, async_cell()));
  });
}

PyMethodDef coroutine_probes[] = {
    {"pool_job", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(pool_job)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"ready", ready, METH_O, nullptr},
    {"refused", refused, METH_NOARGS, nullptr},
    {"job_counts", job_counts, METH_NOARGS, nullptr},
    {"pool_thread_limit", pool_thread_limit, METH_NOARGS, nullptr},
    {"async_cell_open", async_cell_open, METH_NOARGS, nullptr},
    {"async_cell_read", async_cell_read, METH_NOARGS, nullptr},
    {"async_cell_job", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(async_cell_job)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"async_cell_close", async_cell_close, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

bool add_coroutine_probes(PyObject* module) {
  asyncio::configure_worker_pool();
  return PyModule_AddFunctions(module, coroutine_probes) == 0;
}

}  // namespace quorlith::python
