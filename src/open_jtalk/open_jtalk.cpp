/*
 * Turns Japanese text into full-context labels by running the Open JTalk stages over a shared set
 * of resources. create() loads the dictionary; run_front_end() normalizes the text, analyses it
 * into an NJD word list, refines that list and builds the label structure. The result is then read
 * in one of three forms: text lines, per-line records, or phrases with moras. Those readers depend
 * on a preceding run_front_end() on the same Resources, and what they return points into these
 * resources, so it must be used before the next run.
 */
#include "open_jtalk/open_jtalk.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/debug_text.h"
#include "base/log.h"
#include "openjtalk/njd2jpcommon.h"
#include "openjtalk/njd_set_accent_phrase.h"
#include "openjtalk/njd_set_accent_type.h"
#include "openjtalk/njd_set_digit.h"
#include "openjtalk/njd_set_long_vowel.h"
#include "openjtalk/njd_set_pronunciation.h"
#include "openjtalk/njd_set_unvoiced_vowel.h"
#include "openjtalk/text2mecab.h"

namespace quorlith {
namespace {

constexpr std::string_view kLogTarget = "quorlith_core::engine::talk::open_jtalk";

// The code is given only for text2mecab, the one stage here that reports a number.
Cause function_error(const char* function, std::optional<int> text2mecab_code = {}) {
  return std::make_shared<const OpenjtalkFunctionError>(function, text2mecab_code);
}

// Each label line as an owned text, from index 0 up to the label count.
std::vector<std::string> label_lines(const char* const* feature, int size) {
  std::vector<std::string> lines;
  // A negative size would turn into a huge unsigned one, so it skips the reservation, and the loop
  // below does not run either.
  if (size > 0) lines.reserve(static_cast<std::size_t>(size));
  // A missing line reads as empty, which the label parser refuses.
  for (int i = 0; i < size; ++i) lines.emplace_back(feature[i] ? feature[i] : "");
  return lines;
}

}  // namespace

Result<OpenJtalk> OpenJtalk::create(std::string dict_dir) {
  auto inner = std::make_shared<Inner>(std::move(dict_dir));
  std::optional<DictLoadError> load_error;
  const std::string& dir = inner->dict_dir;
  // The C loader would stop at an embedded NUL and look at a shorter path than the one given.
  if (dir.find('\0') != std::string::npos) {
    load_error = DictLoadError::nul(dir);
  } else if (Mecab_load(inner->resources.mecab(), dir.c_str()) != 1) {
    load_error = DictLoadError::unsuccessful("Mecab_load");
  }
  if (load_error) {
    std::string message = load_error->debug();
    // A dictionary that is fine but could not be given its temporary view says why.
    if (const char* problem = inner->resources.mecab()->view.problem) {
      message += std::string(": ") + problem;
    }
    // The details go to the log only; the caller receives an error without them.
    log::error(kLogTarget, message);
    inner->resources.release();
    return Error(errors::NotLoadedOpenjtalkDict{});
  }
  return OpenJtalk(std::move(inner));
}

CauseOr<void> OpenJtalk::run_front_end(Resources& r, std::string_view text) {
  // Clears what the previous text left in all three stages before anything can fail, so an early
  // return does not leave old labels to be read as this text's.
  JPCommon_refresh(r.jpcommon());
  NJD_refresh(r.njd());
  Mecab_refresh(r.mecab());

  // text2mecab takes a C string and would silently drop what follows a NUL. For "ab", NUL, "c" the
  // error names byte 2.
  if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return make_cause("the text holds a NUL character at byte " + std::to_string(nul));
  }
  std::string& normalized = r.normalized_text();
  // text2mecab ends its text with a NUL, so the buffer is sized once and never cleared.
  if (normalized.size() != kNormalizedTextCapacity) normalized.resize(kNormalizedTextCapacity);
  // A string_view need not end in a NUL, so the text is copied into a reused string that does.
  std::string& input = r.input_text();
  input.assign(text);
  if (int code = text2mecab(normalized.data(), normalized.size(), input.c_str()); code != 0) {
    return function_error("text2mecab", code);
  }

  // The word list straight from the morphemes, as mecab2njd makes it of the feature array.
  int morphemes = 0;
  if (Mecab_analysis_to_njd(r.mecab(), normalized.c_str(), r.njd(), &morphemes) != 1) {
    return function_error("Mecab_analysis");
  }
  // Without morphemes there is no feature array.
  if (morphemes == 0) return function_error("Mecab_get_feature");

  // Each pass edits the same word list in place and builds on the earlier ones, so the order
  // matters: digits are rewritten before words are grouped into accent phrases, and accent types
  // are worked out on those phrases.
  njd_set_pronunciation(r.njd());
  njd_set_digit(r.njd());
  njd_set_accent_phrase(r.njd());
  njd_set_accent_type(r.njd());
  set_unvoiced_vowel(r.njd());
  njd_set_long_vowel(r.njd());

  njd2jpcommon(r.jpcommon(), r.njd());
  // Builds the structure without writing label lines. write_label_lines() adds those, so the
  // record readers avoid the cost of the text.
  JPCommon_build_label(r.jpcommon());
  return {};
}

CauseOr<OpenJtalk::LabelLines> OpenJtalk::write_label_lines(Resources& r) {
  JPCommon* jpcommon = r.jpcommon();
  if (jpcommon->label != nullptr) JPCommonLabel_make(jpcommon->label);
  char** labels = JPCommon_get_label_feature(jpcommon);
  if (labels == nullptr) return function_error("JPCommon_get_label_feature");
  // The lines are borrowed from the JPCommon; a caller that keeps them has to copy them.
  return LabelLines{labels, JPCommon_get_label_size(jpcommon)};
}

std::span<const LabelRecord> OpenJtalk::make_label_records(Resources& r) {
  JPCommonLabel* label = r.jpcommon()->label;
  // A missing label, a count of zero and a failed conversion all give an empty span, so the caller
  // cannot tell them apart.
  if (label == nullptr) return {};
  const int count = JPCommonLabel_count_lines(label);
  if (count <= 0) return {};
  std::vector<LabelRecord>& records = r.label_records();
  // Resizing may move the storage, which invalidates a span returned by an earlier call.
  records.resize(static_cast<std::size_t>(count));
  if (JPCommonLabel_make_records(label, records.data(), count) != 1) return {};
  return records;
}

std::optional<LabelPhrases> OpenJtalk::make_label_phrases(Resources& r) {
  JPCommonLabel* label = r.jpcommon()->label;
  if (label == nullptr) return std::nullopt;
  std::vector<LabelPhraseRecord>& phrases = r.label_phrases();
  std::vector<LabelMoraRecord>& moras = r.label_moras();
  // Kept at their largest (the records are written before they are read), and
  // grown to the line count only when a label does not fit.
  auto make = [&](int* phrase_count, int* mora_count) {
    // Both arrays share one limit, so it is the smaller size, capped to what an int can hold.
    const std::size_t room = std::min({phrases.size(), moras.size(), std::size_t{INT_MAX}});
    return JPCommonLabel_make_phrase_records_within(
        label, phrases.data(), moras.data(), static_cast<int>(room), phrase_count, mora_count);
  };
  int phrase_count = 0;
  int mora_count = 0;
  int made = make(&phrase_count, &mora_count);
  // A negative result asks for more room. With both arrays at 40 and a label of 55 lines, they
  // grow to 55 and the second attempt gets that as its limit.
  if (made < 0) {
    const int count = JPCommonLabel_count_lines(label);
    if (count <= 0) return std::nullopt;
    const auto size = static_cast<std::size_t>(count);
    if (phrases.size() < size) phrases.resize(size);
    if (moras.size() < size) moras.resize(size);
    made = make(&phrase_count, &mora_count);
  }
  if (made != 1) return std::nullopt;
  // The spans stop at the counts just made, since the arrays may be longer and hold records of
  // earlier labels.
  return LabelPhrases{
      std::span<const LabelPhraseRecord>(phrases.data(), static_cast<std::size_t>(phrase_count)),
      std::span<const LabelMoraRecord>(moras.data(), static_cast<std::size_t>(mora_count))};
}

CauseOr<std::vector<std::string>> OpenJtalk::text_to_full_context_labels(
    std::string_view text) const {
  std::vector<std::string> lines;
  CauseOr<void> run = with_full_context_labels(
      text, [&](const char* const* labels, int count) { lines = label_lines(labels, count); });
  if (!run) return std::move(run).error();
  return lines;
}

std::string debug_text(const OpenJtalk& analyzer) {
  const auto& inner = analyzer.inner_;
  // The mutex and its poisoned flag go to debug_mutex() along with a callback for the content,
  // which shows the three C objects only as hidden fields.
  std::string resources = debug_mutex(inner->mutex, inner->poisoned.load(), [] {
    return DebugStruct("Resources")
        .field("mecab", kDebugHidden)
        .field("njd", kDebugHidden)
        .field("jpcommon", kDebugHidden)
        .finish();
  });
  return DebugStruct("OpenJtalk")
      .field("resources", resources)
      .field("dict_dir", debug_quote(inner->dict_dir))
      .finish();
}

}  // namespace quorlith
