/*
 * Builds the debug texts bottom up. A record's overload passes each member to the debug_text for
 * that member's type and collects the results in a DebugStruct, so a query nests through its
 * phrases and moras down to single phonemes. Phonemes and mora tails print their plain symbol
 * unless they are silence, which both hand to one shared helper.
 */
#include "engine/talk/talk_debug.h"

#include "base/debug_text.h"
#include "numerics/numerics_debug.h"

namespace quorlith {
namespace {

// The wrapper keeps a silence apart from a symbol: one read from "sil" prints as Sil("sil"), while
// a real pause prints as pau.
std::string silence(std::string_view text) {
  return debug_wrap("Sil", debug_quote(text));
}

}  // namespace

// Tests the silence flag and not code(), because a silence also reports pau as its code.
std::string debug_text(const Phoneme& phoneme) {
  return phoneme.is_silence() ? silence(phoneme.text()) : std::string(phoneme.text());
}

std::string debug_text(Consonant consonant) {
  return std::string(fmt_consonant(consonant));
}

// A tail has no silence flag; its kind tells sil from pau, which code() would merge.
std::string debug_text(const MoraTail& tail) {
  return tail.kind() == MoraTailKind::sil ? silence(fmt_mora_tail(tail))
                                          : std::string(fmt_mora_tail(tail));
}

// Field names are literals, so a new member of Mora shows up only after a line is added here, at
// its place in the declaration.
std::string debug_text(const Mora& mora) {
  return DebugStruct("Mora")
      .field("text", debug_text(mora.text))
      .field("consonant", debug_text(mora.consonant))
      .field("consonant_length", debug_text(mora.consonant_length))
      .field("vowel", debug_text(mora.vowel))
      .field("vowel_length", debug_text(mora.vowel_length))
      .field("pitch", debug_text(mora.pitch))
      .finish();
}

std::string debug_text(const AccentPhrase& phrase) {
  return DebugStruct("AccentPhrase")
      .field("moras", debug_text(phrase.moras))
      .field("accent", debug_text(phrase.accent))
      .field("pause_mora", debug_text(phrase.pause_mora))
      .field("is_interrogative", debug_text(phrase.is_interrogative))
      .finish();
}

std::string debug_text(const AudioQuery& query) {
  return DebugStruct("AudioQuery")
      .field("accent_phrases", debug_text(query.accent_phrases))
      .field("speed_scale", debug_text(query.speed_scale))
      .field("pitch_scale", debug_text(query.pitch_scale))
      .field("intonation_scale", debug_text(query.intonation_scale))
      .field("volume_scale", debug_text(query.volume_scale))
      .field("pre_phoneme_length", debug_text(query.pre_phoneme_length))
      .field("post_phoneme_length", debug_text(query.post_phoneme_length))
      .field("output_sampling_rate", debug_text(query.output_sampling_rate))
      .field("output_stereo", debug_text(query.output_stereo))
      .field("kana", debug_text(query.kana))
      .finish();
}

}  // namespace quorlith
