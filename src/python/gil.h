#pragma once

// The GIL, and the gate in front of it for threads that must wait for it.
//
// At interpreter shutdown CPython ends any thread that tries to take the GIL once
// finalisation has begun; ending a thread in the middle of C++ frames terminates
// the process. So every use of the GIL that happens outside Python's own control
// passes the gate, for as long as it holds or may retake the GIL (Python code run
// with it may let the GIL go and take it back): an `atexit` hook closes the gate
// before finalisation begins, waiting (without the GIL) for the threads inside to
// come out. After that, a worker thread that would need the GIL skips its Python
// work, and a Python thread that released the GIL parks for good instead of taking
// it back (the process is ending).
//
//   { ReleaseGil unlocked;  wait_for_something(); }     // on a Python thread
//   with_gil([&] { call_python(); });                 // on any thread

#include <Python.h>

#include <utility>

namespace quorlith::python {

namespace gil_gate {
// Passes the gate, or returns false once it is closed. A thread already inside
// (nested uses) always passes. Each successful enter() is matched by one leave().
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
