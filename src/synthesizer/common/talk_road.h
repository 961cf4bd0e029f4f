#pragma once

// The road a talk style takes, read from the registry as it stands: the talk domain's
// models when the first loaded model that holds the style serves it through its talk
// domain, else the streaming_talk domain's (whose lookup reports a style nobody serves).

#include "base/ids.h"
#include "core/status/status.h"

namespace quorlith {

enum class TalkRoad { Talk, Streaming };

inline TalkRoad talk_road(const Status& status, StyleId style_id) {
  return status.has_talk_domain(style_id) ? TalkRoad::Talk : TalkRoad::Streaming;
}

}  // namespace quorlith
