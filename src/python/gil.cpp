#include "python/gil.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "python/py_ref.h"

namespace quorlith::python {
namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable drained;
  bool closed = false;
  int inside = 0;              // threads that passed the gate and have not left it
  std::thread::id finalizing;  // the thread that closed the gate
};

// How deep this thread is inside the gate: nested uses pass without counting again,
// so a body that takes the GIL once more is never stopped halfway.
thread_local int depth = 0;

Gate& gate() {
  static Gate* g = new Gate();  // never destroyed: used by exiting threads
  return *g;
}

PyObject* close_gate(PyObject*, PyObject*) noexcept {
  Gate& g = gate();
  PyThreadState* state = PyEval_SaveThread();  // the threads inside need the GIL
  {
    std::unique_lock lock(g.mutex);
    g.closed = true;
    g.finalizing = std::this_thread::get_id();
    g.drained.wait(lock, [&] { return g.inside == 0; });
  }
  PyEval_RestoreThread(state);
  Py_RETURN_NONE;
}

PyMethodDef close_gate_def = {"_quorlith_core_shutdown", close_gate, METH_NOARGS, nullptr};

}  // namespace

namespace gil_gate {

bool enter() noexcept {
  if (depth > 0) {
    ++depth;
    return true;
  }
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  // The finalising thread itself may always take the GIL.
  if (g.closed && g.finalizing != std::this_thread::get_id()) return false;
  ++g.inside;
  depth = 1;
  return true;
}

void leave() noexcept {
  if (--depth > 0) return;
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  if (--g.inside == 0) g.drained.notify_all();
}

bool closed() noexcept {
  Gate& g = gate();
  std::lock_guard lock(g.mutex);
  return g.closed;
}

int suspend() noexcept {
  const int saved = depth;
  if (saved > 0) {
    depth = 1;
    leave();
  }
  return saved;
}

bool resume(int saved) noexcept {
  if (!enter()) return false;
  if (saved > 0) depth = saved;
  return true;
}

void park_forever() noexcept {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

bool install_shutdown_hook() {
  PyRef atexit = PyRef::steal(PyImport_ImportModule("atexit"));
  if (!atexit) return false;
  PyRef hook = PyRef::steal(PyCFunction_NewEx(&close_gate_def, nullptr, nullptr));
  if (!hook) return false;
  PyRef result = PyRef::steal(PyObject_CallMethod(atexit.get(), "register", "O", hook.get()));
  return static_cast<bool>(result);
}

}  // namespace gil_gate

ReleaseGil::~ReleaseGil() {
  // Back inside the gate the thread may wait for the GIL without being ended by the
  // interpreter's shutdown: the shutdown hook waits for it to get through.
  if (!gil_gate::resume(depth_)) gil_gate::park_forever();
  PyEval_RestoreThread(state_);
  if (depth_ == 0) gil_gate::leave();
}

}  // namespace quorlith::python
