#pragma once

// What an asyncio `Synthesizer` object holds, and what its member groups share: the
// core synthesizer in its closable cell, with the Python `OpenJtalk` it was made with.
// A coroutine member reads the cell at its first await and keeps the read until its
// core operation has ended:
//
//   SynthesizerValue cell = synthesizer_receiver(self);    // after the arguments
//   if (!cell) return nullptr;
//   return make_coroutine("Synthesizer", "tts", under_read<Wav>(self, cell,
//       [=](const SynthesizerCore& core) { return tts<Pool>(core.synthesizer, ...); },
//       wav_to_python));

#include <Python.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "asyncs/flavour.h"
#include "python/asyncio/pending_operation.h"
#include "python/closable.h"
#include "python/gil.h"
#include "python/py_ref.h"
#include "synthesizer/synthesizer.h"

namespace quorlith::python::asyncio {

using Pool = asyncs::BlockingThreadPool;

// A reference that may be dropped on any thread: without the GIL it is dropped
// once the GIL is taken there.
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
using SynthesizerValue = std::shared_ptr<SynthesizerCell>;

PyTypeObject* synthesizer_type();

// The receiver's cell (shared), or null with TypeError "'x' object cannot be cast as
// 'Synthesizer'".
SynthesizerValue synthesizer_receiver(PyObject* self);

// A read of the cell kept by a running operation.
struct CellRead {
  SynthesizerValue cell;
  SynthesizerCell::ReadGuard guard;
};

// The pending operation of a member that runs `start(core)` (a Task of T) under a
// read of the cell taken at the first await; `finish` converts the value with the
// GIL after the read is let go.
template <class T, class Start>
std::unique_ptr<TaskOperation<T>> under_read(PyObject* self, SynthesizerValue cell, Start start,
                                             typename TaskOperation<T>::Finish finish) {
  return std::make_unique<TaskOperation<T>>(
      PyRef::borrow(self),
      [cell = std::move(cell), start = std::move(start)]() -> std::optional<Opened<T>> {
        std::optional<SynthesizerCell::ReadGuard> read = cell->read();
        if (!read) return std::nullopt;
        asyncs::Task<T> task = start(**read);
        return Opened<T>{std::make_shared<CellRead>(CellRead{cell, std::move(*read)}),
                         std::move(task)};
      },
      std::move(finish));
}

// The members of each group, appended to the class's method table.
void add_speech_methods(std::vector<PyMethodDef>& methods);
void add_streaming_methods(std::vector<PyMethodDef>& methods);
void add_singing_methods(std::vector<PyMethodDef>& methods);

}  // namespace quorlith::python::asyncio
