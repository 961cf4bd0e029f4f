/*
 * Keeps one Python object per flavour in static cells and hands out new references to it. Three of
 * the functions fill an empty cell by calling `wrap` inside get_or_init and store nothing when
 * that fails, while runtime_object_instance only reads the cell. A load by bare file name looks
 * beside the extension module first. The object functions need the GIL on entry; only the load
 * itself runs without it.
 */
#include "python/runtime_objects.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>

#include "base/error.h"
#include "base/log.h"
#include "python/exceptions.h"
#include "python/gil.h"
#include "python/once_cell.h"

namespace quorlith::python {
namespace {

GilOnceCell<PyObject*>& cell_of(Flavour flavour) {
  static std::array<GilOnceCell<PyObject*>, 2> cells;
  return cells[flavour == Flavour::Blocking ? 0 : 1];
}

// The cell keeps its own reference for good, so the caller's is counted separately. Null, from a
// cell that could not be filled, passes through with the exception already set.
PyObject* new_reference(PyObject* const* stored) {
  if (stored == nullptr) return nullptr;
  Py_INCREF(*stored);
  return *stored;
}

// The directory of the binary that holds this function (the extension module).
std::string extension_directory() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&extension_directory), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  // realpath follows symbolic links and, given a null buffer, allocates the result with malloc,
  // hence the std::free deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(info.dli_fname, nullptr),
                                                       &std::free);
  if (!resolved) return {};
  std::string path = resolved.get();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string runtime_library_path(std::string_view filename) {
  // A NUL would cut the name checked here short; the loader refuses it as it is.
  if (filename.empty() || filename.find('/') != std::string_view::npos ||
      filename.find('\0') != std::string_view::npos) {
    return std::string(filename);
  }
  const std::string dir = extension_directory();
  if (dir.empty()) return std::string(filename);
  // With the module in /opt/pkg, the name libx.so becomes /opt/pkg/libx.so if that is a regular
  // file. Otherwise it stays libx.so, which leaves the search to the loader.
  std::string beside = dir + "/" + std::string(filename);
  struct stat status {};
  if (::stat(beside.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return beside;
  return std::string(filename);
}

PyObject* runtime_object_get(Flavour flavour, WrapRuntime wrap) {
  GilOnceCell<PyObject*>& cell = cell_of(flavour);
  if (PyObject* const* stored = cell.get()) return new_reference(stored);
  const Onnxruntime* loaded = loaded_runtime();
  if (loaded == nullptr) Py_RETURN_NONE;
  return new_reference(cell.get_or_init([&]() -> std::optional<PyObject*> {
    PyObject* made = wrap(*loaded);
    if (made == nullptr) return std::nullopt;
    return made;  // kept for the life of the process
  }));
}

PyObject* runtime_object_load_once(Flavour flavour, WrapRuntime wrap, const std::string& filename) {
  // The load's records reach Python once the cell's lock is given back, so that a
  // handler may ask for the runtime too.
  log::HoldRecords held;
  return new_reference(cell_of(flavour).get_or_init([&]() -> std::optional<PyObject*> {
    const std::string path = runtime_library_path(filename);
    std::optional<Result<const Onnxruntime*>> outcome;
    {
      // The block ends before into_py_result, which may raise a Python exception and so needs the
      // GIL back. `outcome` is declared outside so that the result survives the block.
      ReleaseGil unlocked;
      outcome.emplace(load_runtime_once(path));
    }
    std::optional<const Onnxruntime*> loaded = into_py_result(std::move(*outcome));
    if (!loaded) return std::nullopt;
    PyObject* made = wrap(**loaded);
    if (made == nullptr) return std::nullopt;
    return made;
  }));
}

PyObject* runtime_object_instance(Flavour flavour) {
  PyObject* const* stored = cell_of(flavour).get();
  if (stored == nullptr) internal_error("should be initialized");
  return new_reference(stored);
}

PyObject* runtime_object_from_outcome(Flavour flavour, WrapRuntime wrap,
                                      const Result<const Onnxruntime*>& loaded) {
  // The outcome is read inside the initializer, so a failed load still yields the object if the
  // cell was filled earlier.
  return new_reference(cell_of(flavour).get_or_init([&]() -> std::optional<PyObject*> {
    if (!loaded) {
      raise_error(loaded.error());
      return std::nullopt;
    }
    PyObject* made = wrap(**loaded);
    if (made == nullptr) return std::nullopt;
    return made;
  }));
}

}  // namespace quorlith::python
