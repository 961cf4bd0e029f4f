/*
 * Assembles repr text as Python `str` objects joined pairwise. Each intermediate is held in a
 * PyRef, so the early returns after a failed step release whatever was built so far.
 */
#include "python/class_repr.h"

#include <string>

#include "python/py_text.h"

namespace quorlith::python {
namespace {

PyRef text(std::string_view value) {
  return PyRef::steal(text_to_python(value));
}

PyRef concat(PyObject* a, PyObject* b) {
  return PyRef::steal(PyUnicode_Concat(a, b));
}

}  // namespace

PyRef class_repr(const char* flavour, const char* class_name, std::string_view debug,
                 std::string_view ending) {
  // For "blocking" and "OpenJtalk" this gives `<quorlith_core.blocking.OpenJtalk native=<`.
  const std::string head =
      std::string("<quorlith_core.") + flavour + "." + class_name + " " + kReprLabel + "=<";
  PyRef described = text(debug);
  if (!described) return {};
  // Python's own repr picks the quotes and escapes: text holding only double quotes comes out in
  // single quotes, and a newline becomes `\n`.
  PyRef quoted = PyRef::steal(PyObject_Repr(described.get()));
  if (!quoted) return {};
  PyRef start = text(head);
  PyRef end = text(ending);
  if (!start || !end) return {};
  PyRef joined = concat(start.get(), quoted.get());
  if (!joined) return {};
  return concat(joined.get(), end.get());
}

PyRef voice_model_file_repr_fields(PyObject* id, PyObject* metas) {
  PyRef id_repr = PyRef::steal(PyObject_Repr(id));
  if (!id_repr) return {};
  PyRef metas_repr = PyRef::steal(PyObject_Repr(metas));
  if (!metas_repr) return {};
  PyRef id_label = text("id=");
  PyRef metas_label = text(" metas=");
  if (!id_label || !metas_label) return {};
  PyRef joined = concat(id_label.get(), id_repr.get());
  if (!joined) return {};
  // PyUnicode_Concat makes a new string, so the old `joined` is still intact while it is read
  // here.
  joined = concat(joined.get(), metas_label.get());
  if (!joined) return {};
  return concat(joined.get(), metas_repr.get());
}

}  // namespace quorlith::python
