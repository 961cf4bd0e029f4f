#pragma once

// The model bytes of a voice model, as the registry receives them when the model
// is loaded: per present domain, one model per operation plus the domain's
// style-to-inner-voice map.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ids.h"
#include "core/infer/domains/inference_domain_map.h"

namespace quorlith {

enum class ModelFormat : std::uint8_t { Onnx = 0, QlBin = 1 };

// "onnx", "ql_bin".
constexpr std::string_view model_format_text(ModelFormat format) {
  return format == ModelFormat::Onnx ? "onnx" : "ql_bin";
}
// "Onnx", "QlBin".
inline std::string debug_text(ModelFormat format) {
  return format == ModelFormat::Onnx ? "Onnx" : "QlBin";
}

// The whole content of one archive entry, shared read-only by the operations that name
// that entry.
class SharedBytes {
 public:
  SharedBytes() = default;
  // Implicit: a vector of bytes (of any allocator) becomes the one owner of its bytes,
  // which stay where they are.
  template <class Allocator>
  SharedBytes(std::vector<std::uint8_t, Allocator> bytes) {  // NOLINT(google-explicit-constructor)
    auto owner = std::make_shared<const std::vector<std::uint8_t, Allocator>>(std::move(bytes));
    data_ = owner->data();
    size_ = owner->size();
    owner_ = std::move(owner);
  }

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size(); }

 private:
  std::shared_ptr<const void> owner_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// One operation's model: its format and the whole content of its archive entry.
struct ModelBytes {
  ModelFormat format = ModelFormat::Onnx;
  SharedBytes bytes;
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
