#pragma once

// The errors of voice model files and of the loaded-model registry: a file that cannot
// be loaded (and why), a model or style that is not loaded.

#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/ids.h"
#include "base/style_type.h"

namespace quorlith {

namespace load_model {
struct OpenZipFile {};
struct ReadZipEntry {
  std::string filename;
};
struct InvalidModelFormat {};
struct ModelAlreadyLoaded {
  VoiceModelId id;
};
struct StyleAlreadyLoaded {
  StyleId id;
};
struct InvalidModelData {};
}  // namespace load_model

// The variant index is the context index (0..5).
using LoadModelErrorKind =
    std::variant<load_model::OpenZipFile, load_model::ReadZipEntry, load_model::InvalidModelFormat,
                 load_model::ModelAlreadyLoaded, load_model::StyleAlreadyLoaded,
                 load_model::InvalidModelData>;

struct LoadModelError {
  std::string path;  // the voice model file's path
  LoadModelErrorKind context;
  Cause source;  // optional
};

namespace errors {

// Its kind follows the context: OpenZipFile .. InvalidModelData.
struct LoadModel {
  LoadModelError error;

  ErrorKind kind() const;
  std::string message() const;
  std::string debug() const;
  const ErrorSource* cause() const { return error.source.get(); }
};

struct StyleNotFound {
  StyleId style_id;
  std::vector<StyleType> style_types;  // a fixed, ordered set

  ErrorKind kind() const { return ErrorKind::StyleNotFound; }
  std::string message() const;
  std::string debug() const;
};

struct ModelNotFound {
  VoiceModelId model_id;

  ErrorKind kind() const { return ErrorKind::ModelNotFound; }
  std::string message() const;
  std::string debug() const;
};

}  // namespace errors

// The LoadModel error of the file at `path`.
Error load_model_error(std::string path, LoadModelErrorKind context, Cause source = nullptr);

}  // namespace quorlith
