/*
 * Turns accent phrases into kana notation in one pass over their moras, and stores that text in
 * the query built from the same phrases.
 */
#include "engine/talk/kana_writer.h"

namespace quorlith {
namespace {

bool is_devoiced(const MoraTail& vowel) {
  switch (vowel.kind()) {
    case MoraTailKind::A:
    case MoraTailKind::I:
    case MoraTailKind::U:
    case MoraTailKind::E:
    case MoraTailKind::O:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string write_kana(const std::vector<AccentPhrase>& phrases) {
  std::string text;
  for (const AccentPhrase& phrase : phrases) {
    std::size_t k = 0;
    for (const Mora& mora : phrase.moras) {
      ++k;
      if (is_devoiced(mora.vowel)) text += '_';
      text += mora.text;
      if (k == phrase.accent) text += '\'';
    }
    if (phrase.is_interrogative) text += "？";
    // Every phrase ends in a separator, so non-empty text always has one to drop: one byte for
    // "/", three for "、" in UTF-8.
    text += phrase.pause_mora ? "、" : "/";
  }
  // Drop the final separator ("/" or "、").
  if (!text.empty()) text.resize(text.back() == '/' ? text.size() - 1 : text.size() - 3);
  return text;
}

AudioQuery audio_query_from_accent_phrases(std::vector<AccentPhrase> phrases) {
  AudioQuery query;
  // The kana must be written before the phrases are moved away on the next line.
  query.kana = write_kana(phrases);
  query.accent_phrases = std::move(phrases);
  return query;
}

AudioQuery audio_query_with_kana(AudioQuery query, std::optional<std::string> kana) {
  query.kana = std::move(kana);
  return query;
}

}  // namespace quorlith
