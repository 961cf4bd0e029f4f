/*
 * Runs the analyzer once and turns whichever label form it delivers into accent phrases. Three
 * callbacks cover the forms: label phrases, records, or text lines that must be parsed first. They
 * report through the captured phrases and parse_error, which are examined after the run in a fixed
 * order, and every failure leaves as an AnalyzeText error holding the input text.
 */
#include "engine/talk/text_analysis.h"

#include <optional>
#include <span>

#include "engine/talk/accent_phrases_from_labels.h"
#include "engine/talk/full_context_label.h"
#include "engine/talk/talk_error.h"

namespace quorlith {
namespace {

Error analyze_text_error(std::string_view text, Cause source) {
  return errors::AnalyzeText{std::string(text), std::move(source)};
}

// The phoneme stays empty, as the kinds passed here do not use it.
Cause label_error(FullContextLabelError::Kind kind, Cause source) {
  return std::make_shared<const FullContextLabelError>(kind, std::string(), std::move(source));
}

}  // namespace

Result<std::vector<AccentPhrase>> text_to_accent_phrases(const OpenJtalk& analyzer,
                                                         std::string_view text) {
  if (text.empty()) return std::vector<AccentPhrase>();

  // Built from the front end's records under the analyzer's lock, or from its lines
  // where only the lines stand for the label.
  std::optional<CauseOr<std::vector<AccentPhrase>>> phrases;
  Cause parse_error;
  CauseOr<void> run = analyzer.with_label_records(
      text, [&](LabelPhrases label) { phrases.emplace(accent_phrases_from_label_phrases(label)); },
      [&](std::span<const LabelRecord> records) {
        phrases.emplace(accent_phrases_from_records(records));
      },
      [&](const char* const* lines, int count) {
        std::vector<FullContextLabel> labels;
        // A negative count would become a huge size in the cast, so it reserves nothing.
        labels.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
        // One sequence is shared by all lines of the run and handed to each parse in order.
        LabelSequence sequence;
        for (int i = 0; i < count; ++i) {
          // A missing line reads as empty, which the label parser refuses.
          CauseOr<void> parsed =
              parse_full_context_label(lines[i] ? lines[i] : "", &sequence, labels.emplace_back());
          // Returning here leaves phrases empty; parse_error alone carries the failure out of the
          // callback.
          if (!parsed) {
            parse_error = std::move(parsed).error();
            return;
          }
        }
        phrases.emplace(accent_phrases_from_labels(labels));
      });
  // This check and the next must come before phrases is dereferenced, since it can still be empty
  // after a failed run or parse.
  if (!run) {
    return analyze_text_error(text,
                              label_error(FullContextLabelError::Kind::OpenJtalk, run.error()));
  }
  if (parse_error) {
    return analyze_text_error(text,
                              label_error(FullContextLabelError::Kind::LabelParse, parse_error));
  }
  // An error from building the phrases becomes the cause directly, without label_error.
  if (!*phrases) return analyze_text_error(text, phrases->error());
  return std::move(*phrases).value();
}

}  // namespace quorlith
