#pragma once

// The edge between Python and C++: every entry point of the module (functions,
// methods, slots) runs its body through `guard`, so that no C++ exception crosses
// into the interpreter. A broken invariant (InternalError, or any other exception)
// arrives as the panic exception, std::bad_alloc as MemoryError. The entries of the
// method tables do it for their members (method_table.h); other slots call it:
//
//   Py_ssize_t audio_feature_len(PyObject* self) noexcept {
//     return guard([&] { return ...; });
//   }
//
// The body returns what the slot returns; on a C++ exception `guard` returns the
// slot's failure value: nullptr for pointers, -1 for integers. The call runs inside
// the GIL gate (gil.h).

#include <Python.h>

#include <type_traits>

#include "python/exceptions.h"
#include "python/gil.h"

namespace quorlith::python {

template <class F>
auto guard(F&& body) noexcept -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  InsideGate inside;  // the interpreter's shutdown waits for the call to come out
  try {
    return body();
  } catch (...) {
    raise_current_cpp_exception();
    if constexpr (std::is_pointer_v<R>) {
      return nullptr;
    } else {
      return static_cast<R>(-1);
    }
  }
}

}  // namespace quorlith::python
