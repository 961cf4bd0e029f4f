/*
 * Carries log records from the core into Python's logging. Installation stores logging.getLogger
 * and then registers a sink; for each record the sink takes the GIL, sets aside the caller's
 * pending exception, finds the logger for the target and calls its log method. The cache of
 * loggers and levels is shared by all threads and guarded by the GIL alone. Failures while logging
 * are reported as unraisable and never reach the code that wrote the record.
 */
#include "python/logging_bridge.h"

#include <Python.h>

#include <atomic>
#include <string>
#include <unordered_map>

#include "base/error.h"
#include "base/log.h"
#include "python/gil.h"
#include "python/py_ref.h"
#include "python/py_text.h"

namespace quorlith::python {
namespace {

struct CachedLogger {
  PyObject* logger;  // kept for the life of the process
  long effective_level;
};

PyObject* get_logger = nullptr;  // logging.getLogger, kept for the life of the process

// Touched only with the GIL held, and never across a call into Python.
std::unordered_map<std::string, CachedLogger>& logger_cache() {
  // Never destroyed, so a thread that logs during process exit still finds it.
  static auto* cache = new std::unordered_map<std::string, CachedLogger>();
  return *cache;
}

long python_level(log::Level level) {
  switch (level) {
    case log::Level::Error:
      return 40;
    case log::Level::Warn:
      return 30;
    case log::Level::Info:
      return 20;
    case log::Level::Debug:
      return 10;
    case log::Level::Trace:
      return 5;
  }
  return 10;
}

std::string logger_name(std::string_view target) {
  std::string name;
  for (std::size_t i = 0; i < target.size(); ++i) {
    // "a::b" gives "a.b": the match at the first colon adds the dot and the extra increment skips
    // the second. A single colon is copied as it is.
    if (target.compare(i, 2, "::") == 0) {
      name += '.';
      ++i;
    } else {
      name += target[i];
    }
  }
  return name;
}

// Null means a Python exception is set; nothing is cached then, so the next record of the target
// tries again. The pointer stays valid because entries are never erased and rehashing does not
// move them.
const CachedLogger* cached_logger(std::string_view target) {
  std::unordered_map<std::string, CachedLogger>& cache = logger_cache();
  std::string key(target);
  if (auto found = cache.find(key); found != cache.end()) return &found->second;

  const std::string name = logger_name(target);
  PyRef logger = PyRef::steal(PyObject_CallFunction(get_logger, "s", name.c_str()));
  if (!logger) return nullptr;
  PyRef level = PyRef::steal(PyObject_CallMethod(logger.get(), "getEffectiveLevel", nullptr));
  if (!level) return nullptr;
  const long effective = PyLong_AsLong(level.get());
  if (effective == -1 && PyErr_Occurred()) return nullptr;
  // Another thread may have filled the entry while Python ran; the first one stays.
  auto [entry, inserted] = cache.emplace(std::move(key), CachedLogger{logger.get(), effective});
  // The cache takes over the reference only if its entry was inserted; otherwise `logger` drops it
  // on return.
  if (inserted) logger.release();
  return &entry->second;
}

void emit(const log::Record& record) {
  const CachedLogger* logger = cached_logger(record.target);
  if (logger == nullptr) return;
  const long level = python_level(record.level);
  // Checked before the message is converted, so a filtered record costs only the lookup: Info is
  // 20 and is dropped when the logger's level is 30.
  if (level < logger->effective_level) return;
  PyRef message = PyRef::steal(text_to_python(record.message));
  if (!message) return;
  // The message is passed without arguments, so logging does not treat a '%' in it as a format.
  PyRef done = PyRef::steal(PyObject_CallMethod(logger->logger, "log", "lO", level, message.get()));
}

void forward(const log::Record& record) {
  if (record.level == log::Level::Trace) return;
  with_gil([&] {
    // The record may be written while the caller has an exception pending.
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Python code must not run with an exception pending, and the check after emit would otherwise
    // take the caller's exception for a logging failure.
    PyErr_Fetch(&type, &value, &traceback);
    emit(record);
    if (PyErr_Occurred()) PyErr_WriteUnraisable(nullptr);
    PyErr_Restore(type, value, traceback);
  });
}

}  // namespace

void install_logging_bridge() {
  static std::atomic<bool> installed{false};
  PyRef logging = PyRef::steal(PyImport_ImportModule("logging"));
  if (!logging) {
    PyErr_Clear();
    internal_error("Failed to initialize python logging");
  }
  PyRef function = PyRef::steal(PyObject_GetAttrString(logging.get(), "getLogger"));
  if (!function) {
    PyErr_Clear();
    internal_error("Failed to initialize python logging");
  }
  if (installed.exchange(true)) {
    internal_error("attempted to set a logger after the logging system was already initialized");
  }
  // Must be set before the sink is registered, since a record may arrive from another thread
  // straight away.
  get_logger = function.release();
  log::set_sink(forward, log::Level::Debug);
}

}  // namespace quorlith::python
