#pragma once

// The manifest of a voice model file ("manifest.json"): format version, model id, the
// speaker metadata entry's name, and per inference domain the archive entry of each
// operation's model with the domain's style map.
//
//   Manifest manifest;
//   std::string fault;
//   if (!deserialize_manifest(bytes, &manifest, &fault)) ...  // fault: "... at line 1 column 9"
//
// Entry names are lookup keys into the archive, never file-system paths.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/infer/model_bytes.h"
#include "core/manifest_domains.h"
#include "error.h"
#include "ids.h"

namespace quorlith {

enum class ManifestFormatVersion : std::uint8_t { V1, V2 };

// One operation's model: its format and its entry name (shared, never copied).
struct ModelFile {
  ModelFormat type = ModelFormat::Onnx;
  std::shared_ptr<const std::string> filename;
};

struct ManifestDomain {
  std::vector<ModelFile> filenames;  // one per operation of the domain, in operation order
  SharedStyleIdToInnerVoiceId style_id_to_inner_voice_id;  // never null
};

struct Manifest {
  ManifestFormatVersion qlm_format_version = ManifestFormatVersion::V2;
  VoiceModelId id;
  std::string metas_filename;
  PerDomain<std::optional<ManifestDomain>> domains;  // a version 1 manifest: no streaming_talk
};

// Reads the whole of "manifest.json". On a fault returns false with its text in `*fault`.
bool deserialize_manifest(std::string_view text, Manifest* out, std::string* fault);

// One domain's per-operation results, in operation order, joined: every value, or the
// failure of the first operation that failed.
template <class T>
std::variant<std::vector<T>, Cause> collect_operation_results(
    std::vector<std::variant<T, Cause>> results) {
  std::vector<T> values;
  values.reserve(results.size());
  for (auto& result : results) {
    if (auto* failure = std::get_if<Cause>(&result)) return std::move(*failure);
    values.push_back(std::move(std::get<T>(result)));
  }
  return values;
}

// Debug texts: "V1", "Onnx", `ModelFile { type: Onnx, filename: "a.onnx" }`, ...
std::string manifest_debug(const Manifest& manifest);
std::string manifest_domain_debug(DomainKind domain, const ManifestDomain& record);
std::string model_file_debug(const ModelFile& file);

}  // namespace quorlith
