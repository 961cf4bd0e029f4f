#pragma once

// The four inference domains indexed by value, in domain order, for code that walks them
// at run time (the manifest reader, the opened file). Everything here comes from the
// domain types (core/infer/domains/).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/infer/domains/inference_domain_map.h"

namespace quorlith {

enum class DomainKind : std::uint8_t { Talk, StreamingTalk, SingingTeacher, FrameDecode };
inline constexpr std::size_t kDomainCount = 4;
inline constexpr std::array<DomainKind, kDomainCount> kDomainOrder = {
    DomainKind::Talk, DomainKind::StreamingTalk, DomainKind::SingingTeacher,
    DomainKind::FrameDecode};

// One value per domain, indexed by DomainKind.
template <class T>
using PerDomain = std::array<T, kDomainCount>;

template <class D>
constexpr DomainKind domain_kind_of() {
  if constexpr (std::is_same_v<D, TalkDomain>) return DomainKind::Talk;
  if constexpr (std::is_same_v<D, StreamingTalkDomain>) return DomainKind::StreamingTalk;
  if constexpr (std::is_same_v<D, SingingTeacherDomain>) return DomainKind::SingingTeacher;
  if constexpr (std::is_same_v<D, FrameDecodeDomain>) return DomainKind::FrameDecode;
}

struct DomainInfo {
  std::string_view key;                                     // "talk"
  std::span<const std::string_view> operations;             // manifest keys, operation order
  std::span<const std::string_view> operation_debug_names;  // "PredictDuration", ...
  std::string expected_operations;  // "one of `predict_duration`, ...", or "`sf_decode`"
  const StyleTypeSet* style_types;  // the style types the domain serves
};

const DomainInfo& domain_info(DomainKind domain);

}  // namespace quorlith
