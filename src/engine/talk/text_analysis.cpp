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

  auto lines = analyzer.text_to_full_context_labels(text);
  if (auto* error = std::get_if<Cause>(&lines)) {
    return analyze_text_error(text, label_error(FullContextLabelError::Kind::OpenJtalk, *error));
  }
  auto& line_list = std::get<std::vector<std::string>>(lines);
  std::vector<FullContextLabel> labels;
  labels.reserve(line_list.size());
  Cause parse_error;
  ParseLabels parser(std::move(line_list), &parse_error);
  while (auto label = parse_labels_next(parser)) labels.push_back(std::move(*label));
  if (parse_error) {
    return analyze_text_error(text,
                              label_error(FullContextLabelError::Kind::LabelParse, parse_error));
  }

  auto phrases = accent_phrases_from_labels(labels);
  if (auto* error = std::get_if<Cause>(&phrases)) return analyze_text_error(text, *error);
  return std::get<std::vector<AccentPhrase>>(std::move(phrases));
}

}  // namespace quorlith
