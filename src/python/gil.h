#pragma once

// The GIL, and the gate in front of it for threads that must wait for it.
//
// At interpreter shutdown CPython ends any thread that tries to take the GIL once
// finalisation has begun; ending a thread in the middle of C++ frames terminates
// the process. So every wait for the GIL that happens outside Python's own control
// passes the gate: an `atexit` hook closes it before finalisation begins, waiting
// (without the GIL) for the threads already inside. After that, a worker thread
// that would need the GIL skips its Python work, and a Python thread that released
// the GIL parks for good instead of taking it back (the process is ending).
//
//   { ReleaseGil unlocked;  wait_for_something(); }     // on a Python thread
//   with_gil([&] { call_python(); });                 // on any thread

#include <Python.h>

#include <utility>

namespace quorlith::python {

namespace gil_gate {
// Passes the gate, or returns false once it is closed.
bool enter() noexcept;
void leave() noexcept;
// Registers the `atexit` hook that closes the gate. Needs the GIL.
bool install_shutdown_hook();
bool closed() noexcept;
}  // namespace gil_gate

// Releases the GIL for its scope; takes it back at the end (or parks the thread
// for good when the interpreter is shutting down). Only on a thread that holds it.
class ReleaseGil {
 public:
  ReleaseGil() noexcept : state_(PyEval_SaveThread()) {}
  ~ReleaseGil();
  ReleaseGil(const ReleaseGil&) = delete;
  ReleaseGil& operator=(const ReleaseGil&) = delete;

 private:
  PyThreadState* state_;
};

// Runs `f` with the GIL on any thread (holding it already or not). Returns false,
// without running `f`, when the interpreter is shutting down. `f` must not throw.
//
// The thread stays inside the gate until it has let the GIL go again: `f` may run
// Python code that drops and retakes the GIL (I/O, the switch interval), and a retake
// once finalisation has begun would end the thread.
template <class F>
bool with_gil(F&& f) noexcept {
  if (!gil_gate::enter()) return false;
  const PyGILState_STATE state = PyGILState_Ensure();
  std::forward<F>(f)();
  PyGILState_Release(state);
  gil_gate::leave();
  return true;
}

}  // namespace quorlith::python
