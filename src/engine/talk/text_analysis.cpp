#include "engine/talk/text_analysis.h"

#include "engine/talk/accent_phrases_from_labels.h"
#include "engine/talk/parse_labels.h"
#include "engine/talk/talk_error.h"

namespace quorlith {
namespace {

Error analyze_text_error(std::string_view text, Cause source) {
  return errors::AnalyzeText{std::string(text), std::move(source)};
}

Cause label_error(FullContextLabelError::Kind kind, Cause source) {
  return std::make_shared<const FullContextLabelError>(kind, std::string(), std::move(source));
}

}  // namespace

Result<std::vector<AccentPhrase>> text_to_accent_phrases(const OpenJtalk& analyzer,
                                                         std::string_view text) {
  if (text.empty()) return std::vector<AccentPhrase>();

  CauseOr<std::vector<std::string>> lines = analyzer.text_to_full_context_labels(text);
  if (!lines) {
    return analyze_text_error(text,
                              label_error(FullContextLabelError::Kind::OpenJtalk, lines.error()));
  }
  std::vector<FullContextLabel> labels;
  labels.reserve(lines->size());
  ParseLabels parser(std::move(lines).value());
  for (;;) {
    CauseOr<std::optional<FullContextLabel>> label = parse_labels_next(parser);
    if (!label) {
      return analyze_text_error(
          text, label_error(FullContextLabelError::Kind::LabelParse, label.error()));
    }
    if (!*label) break;
    labels.push_back(std::move(**label));
  }

  CauseOr<std::vector<AccentPhrase>> phrases = accent_phrases_from_labels(labels);
  if (!phrases) return analyze_text_error(text, phrases.error());
  return std::move(phrases).value();
}

}  // namespace quorlith
