#pragma once

// From the full-context labels of one utterance to its accent phrases: labels
// with equal breath-group and accent-phrase sections form a phrase, labels with
// equal mora sections a mora. Lengths and pitch stay 0.

#include <optional>
#include <span>
#include <vector>

#include "base/error.h"
#include "engine/talk/audio_query.h"
#include "engine/talk/full_context_label.h"
#include "engine/talk/talk_error.h"
#include "open_jtalk/label_record.h"

namespace quorlith {

// The phrases, or a FullContextLabelError (InvalidConsonant, TooLongMora) as the failure.
CauseOr<std::vector<AccentPhrase>> accent_phrases_from_labels(
    const std::vector<FullContextLabel>& labels);

// The same from the front end's records of the label lines.
CauseOr<std::vector<AccentPhrase>> accent_phrases_from_records(
    std::span<const LabelRecord> records);

// The same from the front end's phrases of the label lines.
CauseOr<std::vector<AccentPhrase>> accent_phrases_from_label_phrases(LabelPhrases label);

// A mora of a consonant label (optional) and a vowel label.
CauseOr<Mora> mora_from_phonemes(const FullContextLabel* consonant, const FullContextLabel& vowel);

}  // namespace quorlith
