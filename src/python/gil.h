#pragma once

// The GIL, and the gate in front of it for threads that must wait for it.
//
// At interpreter shutdown CPython ends any thread that tries to take the GIL once
// finalisation has begun; ending a thread in the middle of C++ frames terminates
// the process. So every stretch of a thread in the library during which it holds
// the GIL, or may have to take it back (Python code it runs may let the GIL go at
// any time), is spent inside the gate: a call from Python (see boundary.h), a use
// of the GIL from another thread (with_gil). Waits without the GIL (ReleaseGil)
// step outside. An `atexit` hook closes the gate before finalisation begins and
// waits, without the GIL, for the threads inside to come out. After that, a worker
// thread that would need the GIL skips its Python work, and any other thread that
// would take the GIL or call in parks for good without it (the process is ending).
// The thread that runs the hook, which goes on to finalise, always passes.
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
// Steps outside for a wait without the GIL, however deep inside the thread is, and
// comes back in afterwards; resume() returns false when the gate closed meanwhile.
int suspend() noexcept;
bool resume(int depth) noexcept;
// Blocks the calling thread for good. Only without the GIL.
[[noreturn]] void park_forever() noexcept;
// Registers the `atexit` hook that closes the gate. Needs the GIL.
bool install_shutdown_hook();
bool closed() noexcept;
}  // namespace gil_gate

// Keeps a thread that called in from Python inside the gate for its scope. Once the
// gate is closed, a thread other than the finalising one lets the GIL go and parks.
class InsideGate {
 public:
  InsideGate() noexcept {
    if (!gil_gate::enter()) {
      PyEval_SaveThread();
      gil_gate::park_forever();
    }
  }
  ~InsideGate() { gil_gate::leave(); }
  InsideGate(const InsideGate&) = delete;
  InsideGate& operator=(const InsideGate&) = delete;
};

// Releases the GIL for its scope, outside the gate; takes it back at the end (or
// parks the thread for good when the interpreter is shutting down). Only on a
// thread that holds it.
class ReleaseGil {
 public:
  ReleaseGil() noexcept : state_(PyEval_SaveThread()), depth_(gil_gate::suspend()) {}
  ~ReleaseGil();
  ReleaseGil(const ReleaseGil&) = delete;
  ReleaseGil& operator=(const ReleaseGil&) = delete;

 private:
  PyThreadState* state_;
  int depth_;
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
