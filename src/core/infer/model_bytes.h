#pragma once

// The model bytes of a voice model, as the registry receives them when the model
// is loaded: per present domain, one model per operation plus the domain's
// style-to-inner-voice map.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/infer/domains/inference_domain_map.h"
#include "ids.h"

namespace quorlith {

enum class ModelFormat : std::uint8_t { Onnx = 0, QlBin = 1 };

// "onnx", "ql_bin".
constexpr std::string_view model_format_text(ModelFormat format) {
  return format == ModelFormat::Onnx ? "onnx" : "ql_bin";
}
// "Onnx", "QlBin".
constexpr std::string_view model_format_debug(ModelFormat format) {
  return format == ModelFormat::Onnx ? "Onnx" : "QlBin";
}

// One operation's model: its format and the whole content of its archive entry.
struct ModelBytes {
  ModelFormat format = ModelFormat::Onnx;
  std::vector<std::uint8_t> bytes;
};

// One domain's models, in operation order, and the domain's (shared) style map.
template <class D>
struct DomainModelBytes {
  std::array<ModelBytes, D::kOperationCount> models;
  SharedStyleIdToInnerVoiceId style_id_to_inner_voice_id;
};

template <class D>
using OptionalDomainModelBytes = std::optional<DomainModelBytes<D>>;
// Present for exactly the domains the model provides.
using VoiceModelBytes = InferenceDomainMap<OptionalDomainModelBytes>;

}  // namespace quorlith
