#pragma once

// Building talk records in tests.

#include <optional>
#include <string>
#include <vector>

#include "engine/talk/audio_query.h"

namespace quorlith::testing {

PositiveFinite pf(float value);
// A mora of a vowel ("a", "I", "N", "pau", "sil", ...) with an optional consonant.
Mora mora(const std::string& vowel, float vowel_length = 0.0f, float pitch = 0.0f,
          std::optional<std::string> consonant = std::nullopt, float consonant_length = 0.0f,
          const std::string& text = "ア");
AccentPhrase phrase(std::vector<Mora> moras, std::uint64_t accent = 1,
                    std::optional<Mora> pause = std::nullopt, bool interrogative = false);
AudioQuery query_of(std::vector<AccentPhrase> phrases);

}  // namespace quorlith::testing
