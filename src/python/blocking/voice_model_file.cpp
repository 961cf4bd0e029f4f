// The blocking VoiceModelFile: its class, `open` on the calling thread, and closing
// with the GIL kept (except to wait for another close that may need it).

#include <memory>
#include <string>
#include <utility>

#include "asyncs/flavour.h"
#include "core/voice_model_flavours.h"
#include "python/blocking/call_frame.h"
#include "python/method_table.h"
#include "python/return_values.h"
#include "python/voice_model_file_members.h"

namespace quorlith::python::blocking {
namespace {

using Members = VoiceModelFileMembers<Frame>;

// A static member, so the first parameter goes unused. Nothing is opened until the path has been
// converted, and a Python object is made only once opening has succeeded.
PyObject* open_member(PyObject*, const FastArgs& call) {
  ParsedArguments parsed;
  if (!parsed.parse(member_signature<OpenVoiceModelFile>(Frame::kFlavour), call)) return nullptr;
  std::string path;
  if (!OpenVoiceModelFile::convert(parsed.values(), &path)) return nullptr;
  Result<std::shared_ptr<const VoiceModelFile>> file =
      open_voice_model_file<asyncs::SingleTasked>(std::move(path));
  if (!file) return raise_error(file.error());
  return wrap_voice_model_file(voice_model_file_type(), std::move(*file));
}

PyObject* close_cell(PyObject* self) {
  VoiceModelFileObject* file = Members::self_file(self);
  if (file == nullptr) return nullptr;
  // A copy of its own keeps the cell alive until the close returns, even if the Python object is
  // freed while the GIL is given up for another close.
  std::shared_ptr<VoiceModelFileCell> cell = file->cell;
  cell->close_blocking(ClosingWait::WithGil);
  return none_to_python();
}

PyObject* close_member(PyObject* self) {
  return close_cell(self);
}

// The cell read, let go at once; `self` again.
PyObject* enter_member(PyObject* self) {
  // The read is a temporary that ends with this condition, so entering fails on a closed file but
  // does not block a close inside the with block.
  VoiceModelFileObject* file = Members::self_file(self);
  if (file == nullptr || !file->cell->read()) return nullptr;
  return PyRef::borrow(self).release();
}

// The three arguments are parsed but their values are not used. Returning None, which is false,
// lets an exception raised in the with block carry on.
PyObject* exit_member(PyObject* self, const FastArgs& call) {
  static constexpr Signature kSignature{"__exit__", kVoiceModelFileClassName, kExitParameters, 3};
  ParsedArguments parsed;
  if (!parsed.parse(kSignature, call)) return nullptr;
  return close_cell(self);
}

PyMethodDef methods[] = {
    static_method<open_member>(OpenVoiceModelFile::kName, OpenVoiceModelFile::kDoc),
    method<close_member>("close", "close($self)\n--\n\n"),
    method<enter_member>("__enter__", "__enter__($self)\n--\n\n"),
    method<exit_member>("__exit__", "__exit__($self, exc_type, exc_value, traceback)\n--\n\n"),
    kEndOfMethods,
};

}  // namespace

// Hands this flavour's table to the shared members, which supply the rest of the class.
PyTypeObject* voice_model_file_type() {
  return Members::type(methods);
}

}  // namespace quorlith::python::blocking
