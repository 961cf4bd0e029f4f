#pragma once

// What a `Synthesizer` object of either flavour holds: one shared reference to its
// closable cell over the core synthesizer and the Python `OpenJtalk` it was made with.
// The cell is shared with the running operations of the object and with the read
// holds of its live streams.
//
//   std::shared_ptr<SynthesizerCell>* cell = synthesizer_receiver(self, type);
//   if (cell == nullptr) return nullptr;           // TypeError: not a Synthesizer
//   auto metas = under_read(**cell, [](const SynthesizerCore& core) {
//     return core.synthesizer.metas();
//   });
//   if (!metas) return nullptr;                    // ValueError: closed or being closed

#include <Python.h>

#include <memory>
#include <optional>
#include <utility>

#include "python/classes.h"
#include "python/closable.h"
#include "python/gil.h"
#include "python/py_ref.h"
#include "synthesizer/synthesizer.h"

namespace quorlith::python {

// A reference that may be dropped on any thread: without the GIL it is dropped once
// the GIL is taken there.
class AnyThreadRef {
 public:
  explicit AnyThreadRef(PyRef ref) : object_(ref.release()) {}
  AnyThreadRef(AnyThreadRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  AnyThreadRef& operator=(AnyThreadRef&& other) noexcept {
    if (this != &other) {
      drop();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~AnyThreadRef() { drop(); }
  PyObject* get() const { return object_; }

 private:
  void drop() noexcept {
    if (object_ == nullptr) return;
    PyObject* object = std::exchange(object_, nullptr);
    with_gil([object] { Py_DECREF(object); });
  }

  PyObject* object_;
};

struct SynthesizerCore {
  Synthesizer synthesizer;
  AnyThreadRef open_jtalk;  // the OpenJtalk object given to the constructor
};

using SynthesizerCell = Closable<SynthesizerCore>;

inline constexpr const char* kSynthesizerClassName = "Synthesizer";

// The payload of the receiver, an instance of `type` (the flavour's class), or null
// with TypeError "'x' object cannot be cast as 'Synthesizer'".
inline std::shared_ptr<SynthesizerCell>* synthesizer_receiver(PyObject* self, PyTypeObject* type) {
  return receiver<std::shared_ptr<SynthesizerCell>>(self, type, kSynthesizerClassName);
}

// Runs `operation(core)` under a read of the cell, which is let go before this returns
// the outcome; nothing, with the closed or closing ValueError set, when unreadable.
template <class Operation>
auto under_read(SynthesizerCell& cell, Operation&& operation)
    -> std::optional<decltype(operation(std::declval<const SynthesizerCore&>()))> {
  auto read = cell.read();
  if (!read) return std::nullopt;
  return operation(**read);
}

}  // namespace quorlith::python
