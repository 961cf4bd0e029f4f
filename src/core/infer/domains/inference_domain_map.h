#pragma once

// One value per inference domain, in the order talk, streaming_talk,
// singing_teacher, frame_decode. The value type depends on the domain:
//
//   template <class D> using Cells = std::array<Cell, D::kOperationCount>;
//   InferenceDomainMap<Cells> cells;
//   cells.for_each([](auto& value) { ... });   // in domain order
//   cells.get<TalkDomain>()[0];

#include <cstddef>
#include <string>

#include "base/error.h"
#include "core/infer/domains/frame_decode.h"
#include "core/infer/domains/singing_teacher.h"
#include "core/infer/domains/streaming_talk.h"
#include "core/infer/domains/talk.h"

namespace quorlith {

template <template <class> class V>
struct InferenceDomainMap {
  V<TalkDomain> talk{};
  V<StreamingTalkDomain> streaming_talk{};
  V<SingingTeacherDomain> singing_teacher{};
  V<FrameDecodeDomain> frame_decode{};

  template <class D>
  V<D>& get() {
    if constexpr (std::is_same_v<D, TalkDomain>) return talk;
    if constexpr (std::is_same_v<D, StreamingTalkDomain>) return streaming_talk;
    if constexpr (std::is_same_v<D, SingingTeacherDomain>) return singing_teacher;
    if constexpr (std::is_same_v<D, FrameDecodeDomain>) return frame_decode;
  }
  template <class D>
  const V<D>& get() const {
    return const_cast<InferenceDomainMap*>(this)->template get<D>();
  }

  // Calls f(domain tag, value) for each domain in order; the tag is a
  // default-constructed domain type.
  template <class F>
  void for_each(F&& f) {
    f(TalkDomain{}, talk);
    f(StreamingTalkDomain{}, streaming_talk);
    f(SingingTeacherDomain{}, singing_teacher);
    f(FrameDecodeDomain{}, frame_decode);
  }
  template <class F>
  void for_each(F&& f) const {
    f(TalkDomain{}, talk);
    f(StreamingTalkDomain{}, streaming_talk);
    f(SingingTeacherDomain{}, singing_teacher);
    f(FrameDecodeDomain{}, frame_decode);
  }
};

// The operation at an index of the domain's enumeration; an index at or beyond
// the count is an internal error.
template <class D>
typename D::Operation operation_from_index(std::size_t index) {
  if (index >= D::kOperationCount) internal_error("operation index out of range");
  return static_cast<typename D::Operation>(index);
}

template <class D>
constexpr std::size_t operation_index(typename D::Operation operation) {
  return static_cast<std::size_t>(operation);
}

template <class D>
constexpr const StyleTypeSet& accepted_style_types() {
  return D::kAcceptedStyleTypes;
}

template <class D>
constexpr const OperationSignature& operation_signature(typename D::Operation operation) {
  return D::signatures()[operation_index<D>(operation)];
}

}  // namespace quorlith
