#pragma once

// The errors of the inference runtime: loading it, asking it for devices, running it.

#include <string>

#include "base/error.h"
#include "core/infer/device_availability.h"

namespace quorlith::errors {

struct GpuSupport {
  DeviceAvailabilities report;

  ErrorKind kind() const { return ErrorKind::GpuSupport; }
  std::string message() const;
  std::string debug() const;
};

struct InitInferenceRuntime {
  const char* runtime_display_name;
  Cause source;

  ErrorKind kind() const { return ErrorKind::InitInferenceRuntime; }
  std::string message() const;
  std::string debug() const;
};

struct GetSupportedDevices {
  Cause source;

  ErrorKind kind() const { return ErrorKind::GetSupportedDevices; }
  std::string message() const;
  std::string debug() const;
};

struct RunModel {
  const char* note = nullptr;  // optional
  Cause source;

  ErrorKind kind() const { return ErrorKind::RunModel; }
  std::string message() const;
  std::string debug() const;
};

}  // namespace quorlith::errors

namespace quorlith {

// The RunModel error of a failed run, `source` behind it, with `note` when given.
Error run_model_error(Cause source, const char* note = nullptr);
// `error` with `note` when it is a RunModel error and a note is given; else unchanged.
Error with_run_model_note(Error error, const char* note);

}  // namespace quorlith
