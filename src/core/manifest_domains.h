#pragma once

// The four inference domains as voice model manifests name them, in domain order, with
// their operation keys in operation order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "style_type.h"

namespace quorlith {

enum class DomainKind : std::uint8_t { Talk, StreamingTalk, SingingTeacher, FrameDecode };
inline constexpr std::size_t kDomainCount = 4;
inline constexpr std::array<DomainKind, kDomainCount> kDomainOrder = {
    DomainKind::Talk, DomainKind::StreamingTalk, DomainKind::SingingTeacher,
    DomainKind::FrameDecode};

// One value per domain, indexed by DomainKind.
template <class T>
using PerDomain = std::array<T, kDomainCount>;

struct DomainInfo {
  std::string_view key;                                     // "talk"
  std::string_view type_name;                               // "TalkDomain"
  std::span<const std::string_view> operations;             // manifest keys, in operation order
  std::span<const std::string_view> operation_debug_names;  // "PredictDuration", ...
  std::string_view expected_operations;                     // "one of `predict_duration`, ..."
  std::span<const StyleType> style_types;                   // the style types the domain serves
};

const DomainInfo& domain_info(DomainKind domain);
inline std::size_t operation_count(DomainKind domain) {
  return domain_info(domain).operations.size();
}

}  // namespace quorlith
