/*
 * Maps lyric text to a mora or a rest, and back.
 */
#include "engine/song/score.h"

namespace quorlith {

std::optional<Lyric> Lyric::parse(std::string_view text) {
  const std::optional<std::optional<MoraKana>> mora = read_lyric(text);
  if (!mora) return std::nullopt;
  // An empty inner value is a rest, not a failure.
  return *mora ? Lyric(**mora) : Lyric();
}

std::string_view Lyric::text() const {
  return mora_ ? mora_kana_text(*mora_) : std::string_view();
}

}  // namespace quorlith
