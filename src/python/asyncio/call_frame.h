#pragma once

// The frame of the asyncio members. At the call, as in the blocking frame
// (blocking/call_frame.h): the arguments are parsed and converted, the receiver is
// checked, and the errors of both are raised by the call itself. A coroutine member
// then hands its receiver and converted arguments to a TaskOperation
// (pending_operation.h) and returns its coroutine (coroutine.h): nothing is read or
// started before the first await.
//
//   QL_ASYNC_METHOD(analyze) {
//     return guard([&]() -> PyObject* {
//       ... parse and convert as in the blocking member ...
//       auto op = std::make_unique<TaskOperation<Phrases>>(PyRef::borrow(self), open, finish);
//       return make_coroutine(kClassName, "analyze", std::move(op));
//     });
//   }

#include "python/blocking/call_frame.h"

namespace quorlith::python::asyncio {

inline constexpr const char* kFlavour = "asyncio";

#define QL_ASYNC_METHOD(fn) QL_BLOCKING_METHOD(fn)
#define QL_ASYNC_NOARGS(fn) QL_BLOCKING_NOARGS(fn)

using blocking::class_argument;
using blocking::none_or_raise;
using blocking::receiver;

}  // namespace quorlith::python::asyncio
