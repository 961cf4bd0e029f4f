// The asyncio VoiceModelFile: its class, `open` and `close` as coroutines whose file
// work runs on the worker pool, and the asynchronous context manager.

#include <memory>
#include <string>
#include <utility>

#include "asyncs/flavour.h"
#include "core/voice_model_flavours.h"
#include "python/asyncio/async_close.h"
#include "python/asyncio/call_frame.h"
#include "python/asyncio/context_manager.h"
#include "python/asyncio/coroutine.h"
#include "python/asyncio/pending_operation.h"
#include "python/method_table.h"
#include "python/voice_model_file_members.h"

namespace quorlith::python::asyncio {
namespace {

using Members = VoiceModelFileMembers<Frame>;
using File = std::shared_ptr<const VoiceModelFile>;
using Opening = Result<File>;

// Static, since no instance exists yet: the operation gets an empty PyRef where close passes self.
// The path is copied into a std::string, so nothing borrowed from the arguments is needed once
// this call returns.
PyObject* open_member(PyObject*, const FastArgs& call) {
  ParsedArguments parsed;
  if (!parsed.parse(member_signature<OpenVoiceModelFile>(Frame::kFlavour), call)) return nullptr;
  std::string path;
  if (!OpenVoiceModelFile::convert(parsed.values(), &path)) return nullptr;
  auto operation = std::make_unique<TaskOperation<Opening>>(
      PyRef{},
      [path = std::move(path)]() -> std::optional<Opened<Opening>> {
        return Opened<Opening>{nullptr, open_voice_model_file<Pool>(path)};
      },
      [](Opening opened) -> PyObject* {
        // An open that failed on the pool becomes a Python exception only here, where the
        // operation completes; the Python object is likewise made only for a file that did open.
        if (!opened) return raise_error(opened.error());
        return wrap_voice_model_file(voice_model_file_type(), std::move(*opened));
      });
  return make_coroutine(kVoiceModelFileClassName, OpenVoiceModelFile::kName, std::move(operation));
}

// The operation gets both self and the cell that self holds, so it acts on the object's own cell
// and not on a separate handle to the file.
PyObject* close_member(PyObject* self) {
  VoiceModelFileObject* file = Members::self_file(self);
  if (file == nullptr) return nullptr;
  return make_coroutine(kVoiceModelFileClassName, "close",
                        std::make_unique<AsyncClose<File>>(PyRef::borrow(self), file->cell));
}

// Entering opens nothing, because an instance comes from an awaited open: `async with await
// VoiceModelFile.open(path)`.
PyObject* aenter_member(PyObject* self) {
  VoiceModelFileObject* file = Members::self_file(self);
  if (file == nullptr) return nullptr;
  return closable_aenter(self, *file->cell);
}

// Closes as `close` does; the arguments are held and ignored, so an exception of the
// block propagates.
PyObject* aexit_member(PyObject* self, const FastArgs& call) {
  // All three parameters are parsed although their values go unused, so a call with the wrong
  // number of arguments still raises.
  static constexpr Signature kSignature{"__aexit__", kVoiceModelFileClassName, kExitParameters, 3};
  ParsedArguments parsed;
  if (!parsed.parse(kSignature, call)) return nullptr;
  VoiceModelFileObject* file = Members::self_file(self);
  if (file == nullptr) return nullptr;
  auto operation = std::make_unique<AsyncClose<File>>(PyRef::borrow(self), file->cell);
  // The arguments are only borrowed from the caller, while the coroutine runs after this call has
  // returned, so the operation takes them along.
  for (PyObject* arg : parsed.values()) operation->hold(PyRef::borrow(arg));
  return make_coroutine(kVoiceModelFileClassName, "__aexit__", std::move(operation));
}

PyMethodDef methods[] = {
    static_method<open_member>(OpenVoiceModelFile::kName, OpenVoiceModelFile::kDoc),
    method<close_member>("close", "close($self)\n--\n\n"),
    method<aenter_member>("__aenter__", "__aenter__($self)\n--\n\n"),
    method<aexit_member>("__aexit__", "__aexit__($self, exc_type, exc_value, traceback)\n--\n\n"),
    kEndOfMethods,
};

}  // namespace

// The table is passed by address and has static storage, so it outlasts the type whose methods
// point into it.
PyTypeObject* voice_model_file_type() {
  return Members::type(methods);
}

}  // namespace quorlith::python::asyncio
