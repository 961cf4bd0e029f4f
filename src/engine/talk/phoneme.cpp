/*
 * Converts phonemes between text, numeric code and the narrower consonant and mora-tail kinds by
 * means of three constant tables. Both narrower parsers first run the general phoneme parser and
 * then sort the result, so a failure tells unknown text apart from a phoneme of the wrong class.
 * Text containing "sil" is silence and keeps its spelling beside its kind, since a code alone
 * could not restore it.
 */
#include "engine/talk/phoneme.h"

#include <algorithm>

#include "base/debug_text.h"
#include "base/invalid_query.h"

namespace quorlith {
namespace {

// Indexed by PhonemeCode, so the order must match that enum. Byte order puts the capitals,
// devoiced vowels and N, before the lowercase symbols.
constexpr std::array<std::string_view, kPhonemeCodeCount> kCodeTexts = {
    "pau", "A", "E",  "I",  "N",  "O",  "U",  "a", "b",  "by", "ch", "cl", "d",  "dy", "e",
    "f",   "g", "gw", "gy", "h",  "hy", "i",  "j", "k",  "kw", "ky", "m",  "my", "n",  "ny",
    "o",   "p", "py", "r",  "ry", "s",  "sh", "t", "ts", "ty", "u",  "v",  "w",  "y",  "z",
};

// Indexed by Consonant, and searched backwards by consonant_from_code. A code that is not listed
// here counts as a non-consonant.
constexpr std::array<PhonemeCode, kConsonantCount> kConsonantCodes = {
    PhonemeCode::b,  PhonemeCode::by, PhonemeCode::ch, PhonemeCode::d,  PhonemeCode::dy,
    PhonemeCode::f,  PhonemeCode::g,  PhonemeCode::gw, PhonemeCode::gy, PhonemeCode::h,
    PhonemeCode::hy, PhonemeCode::j,  PhonemeCode::k,  PhonemeCode::kw, PhonemeCode::ky,
    PhonemeCode::m,  PhonemeCode::my, PhonemeCode::n,  PhonemeCode::ny, PhonemeCode::p,
    PhonemeCode::py, PhonemeCode::r,  PhonemeCode::ry, PhonemeCode::s,  PhonemeCode::sh,
    PhonemeCode::t,  PhonemeCode::ts, PhonemeCode::ty, PhonemeCode::v,  PhonemeCode::w,
    PhonemeCode::y,  PhonemeCode::z,
};

// Indexed by MoraTailKind. The first two entries are equal because both pau and sil map to the
// code pau.
constexpr std::array<PhonemeCode, kMoraTailKindCount> kMoraTailCodes = {
    PhonemeCode::pau, PhonemeCode::pau, PhonemeCode::A, PhonemeCode::E, PhonemeCode::I,
    PhonemeCode::N,   PhonemeCode::O,   PhonemeCode::U, PhonemeCode::a, PhonemeCode::cl,
    PhonemeCode::e,   PhonemeCode::i,   PhonemeCode::o, PhonemeCode::u,
};

// After "pau" the texts are in byte order, so a text is found by bisection.
static_assert(std::is_sorted(kCodeTexts.begin() + 1, kCodeTexts.end()));

std::optional<PhonemeCode> code_of_text(std::string_view text) {
  if (text == kCodeTexts[0]) return PhonemeCode::pau;
  // The search starts after "pau", which is out of byte order and was handled above. Subtracting
  // the start of the whole array keeps the result a true code.
  const auto it = std::lower_bound(kCodeTexts.begin() + 1, kCodeTexts.end(), text);
  if (it == kCodeTexts.end() || *it != text) return std::nullopt;
  return static_cast<PhonemeCode>(it - kCodeTexts.begin());
}

std::optional<MoraTailKind> mora_tail_from_code(PhonemeCode code) {
  for (int k = 0; k < kMoraTailKindCount; ++k) {
    // Skipping sil makes the code pau always give the kind pau, although two kinds share it.
    if (k != static_cast<int>(MoraTailKind::sil) && kMoraTailCodes[k] == code) {
      return static_cast<MoraTailKind>(k);
    }
  }
  return std::nullopt;
}

Error query_error(const char* what, std::string_view text,
                  std::optional<InvalidQueryErrorSource::Repr> source) {
  return invalid_query_error(InvalidQueryError(what, debug_quote(text), std::move(source)));
}

// Copies the inner error to shared storage so that the outer error can own it as its cause. The
// error must be an InvalidQuery, the kind parse_phoneme fails with.
InvalidQueryErrorPtr inner_query_error(const Error& error) {
  return std::make_shared<const InvalidQueryError>(error.as<errors::InvalidQuery>()->error);
}

}  // namespace

std::string_view phoneme_code_text(PhonemeCode code) {
  return kCodeTexts[static_cast<std::size_t>(code)];
}

PhonemeCode consonant_code(Consonant consonant) {
  return kConsonantCodes[static_cast<std::size_t>(consonant)];
}

std::string_view fmt_consonant(Consonant consonant) {
  return phoneme_code_text(consonant_code(consonant));
}

std::optional<Consonant> consonant_from_code(PhonemeCode code) {
  for (int k = 0; k < kConsonantCount; ++k) {
    if (kConsonantCodes[k] == code) return static_cast<Consonant>(k);
  }
  return std::nullopt;
}

std::string_view Phoneme::text() const {
  return silence_ ? std::string_view(sil_text_) : phoneme_code_text(code_);
}

PhonemeCode MoraTail::code() const {
  return kMoraTailCodes[static_cast<std::size_t>(kind_)];
}

// For silence the view refers to text held by the tail, so it must not be used after the tail is
// gone.
std::string_view fmt_mora_tail(const MoraTail& tail) {
  if (tail.kind_ == MoraTailKind::sil) return tail.sil_text_;
  return phoneme_code_text(tail.code());
}

Result<Phoneme> parse_phoneme(std::string_view text) {
  // Matches "sil" anywhere in the text, not just at the start. No code text contains it, so
  // testing this first hides no other phoneme.
  if (text.find("sil") != std::string_view::npos) return Phoneme::silence(std::string(text));
  if (std::optional<PhonemeCode> code = code_of_text(text)) return Phoneme::of(*code);
  return query_error("音素", text, std::nullopt);
}

// Text that is no phoneme at all carries the inner error as its cause, while a vowel, pau or
// silence is reported as IsNotConsonant.
Result<Consonant> parse_consonant(std::string_view text) {
  Result<Phoneme> phoneme = parse_phoneme(text);
  if (!phoneme) {
    return query_error("子音", text,
                       invalid_query::InvalidAsSuperset{inner_query_error(phoneme.error())});
  }
  if (phoneme->is_silence()) return query_error("子音", text, invalid_query::IsNotConsonant{});
  if (auto consonant = consonant_from_code(phoneme->code())) return *consonant;
  return query_error("子音", text, invalid_query::IsNotConsonant{});
}

Result<MoraTail> parse_non_consonant(std::string_view text) {
  Result<Phoneme> phoneme = parse_phoneme(text);
  if (!phoneme) {
    return query_error("非子音", text,
                       invalid_query::InvalidAsSuperset{inner_query_error(phoneme.error())});
  }
  // Handled before the code lookup, which would turn silence into a plain pau and lose its text.
  if (phoneme->is_silence()) return MoraTail::silence(std::string(text));
  if (auto kind = mora_tail_from_code(phoneme->code())) return MoraTail(*kind);
  return query_error("非子音", text, invalid_query::IsConsonant{});
}

std::int64_t phoneme_to_id(const Phoneme& phoneme) {
  return static_cast<std::int64_t>(phoneme.code());
}

// The result is never silence: id 0 gives pau.
Phoneme phoneme_from_index(std::int64_t id) {
  if (id < 0 || id >= kPhonemeCodeCount) internal_error("phoneme id out of range");
  return Phoneme::of(static_cast<PhonemeCode>(id));
}

}  // namespace quorlith
