#pragma once

// Checks of a word's katakana pronunciation and its mora count.

#include <cstdint>
#include <string_view>

namespace quorlith {

// Why a pronunciation was refused (the texts are the reasons of InvalidPronunciation),
// or nullptr when it is accepted. Checks, in order: one or more characters from
// U+30A1 ァ to U+30F4 ヴ or U+30FC ー; no small kana after a small kana (ッ may precede
// none at all); ヮ only after ク or グ.
const char* pronunciation_fault(std::string_view pronunciation);

// Number of moras of an accepted pronunciation. Two-character moras (キャ, ティ, クヮ,
// ...) count once; ッ and ー count as one each.
std::uint64_t count_moras(std::string_view pronunciation);

}  // namespace quorlith
