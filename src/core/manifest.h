#pragma once

// The manifest of a voice model file ("manifest.json"): format version, model id, the
// speaker metadata entry's name, and per inference domain the archive entry of each
// operation's model with the domain's style map.
//
//   CauseOr<Manifest> manifest = manifest_from_json(bytes);
//   if (!manifest) ... manifest.error()->message()  // "... at line 1 column 9"
//
// Entry names are lookup keys into the archive, never file-system paths.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/ids.h"
#include "base/result.h"
#include "core/infer/model_bytes.h"
#include "core/manifest_domains.h"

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

// Reads the whole of "manifest.json". Fails with the fault's text as the cause.
CauseOr<Manifest> manifest_from_json(std::string_view text);

// One domain's per-operation results, in operation order, joined: every value, or the
// failure of the first operation that failed.
template <class T>
CauseOr<std::vector<T>> collect_operation_results(std::vector<CauseOr<T>> results) {
  std::vector<T> values;
  values.reserve(results.size());
  for (auto& result : results) {
    if (!result) return std::move(result).error();
    values.push_back(std::move(result).value());
  }
  return values;
}

// Debug texts: "V1", "Onnx", `ModelFile { type: Onnx, filename: "a.onnx" }`, ...
std::string debug_text(const Manifest& manifest);
std::string debug_text(DomainKind domain, const ManifestDomain& record);
std::string debug_text(const ModelFile& file);

}  // namespace quorlith
