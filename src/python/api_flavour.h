#pragma once

// The two submodules, `blocking` and `asyncio`: each has its own six classes, which
// share their members' conversions and differ in how a call runs (blocking/call_frame.h,
// asyncio/call_frame.h).

namespace quorlith::python {

enum class Flavour { Blocking, Asyncio };

// The submodule's last name, as the reprs show it: "blocking" or "asyncio".
constexpr const char* flavour_name(Flavour flavour) {
  return flavour == Flavour::Blocking ? "blocking" : "asyncio";
}

}  // namespace quorlith::python
