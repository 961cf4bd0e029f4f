/*
 * Declares the five style types, a list of them for iteration, and their conversions to and from
 * text.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorlith {

// The implicit values from 0 index the text table, so reorder both together.
enum class StyleType : std::uint8_t { Talk, SingingTeacher, FrameDecode, Sing, StreamingTalk };

inline constexpr std::array<StyleType, 5> kAllStyleTypes = {
    StyleType::Talk, StyleType::SingingTeacher, StyleType::FrameDecode, StyleType::Sing,
    StyleType::StreamingTalk};

// "talk", "singing_teacher", "frame_decode", "sing", "streaming_talk".
std::string_view style_type_text(StyleType type);
// Empty when no style has this text.
std::optional<StyleType> style_type_from_text(std::string_view text);

}  // namespace quorlith
