// Feeds arbitrary bytes to the score and frame query readers. A text that reads must
// write back to a text that reads to the same record; validation, interpretation and
// pairing must return, never crash, and keep their invariants.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/song/score_json.h"
#include "engine/song/song_interpretation.h"
#include "engine/song/song_validation.h"

namespace {

using namespace quorlith;

void interpret(const ValidatedScore& score) {
  const NoteFeatureArrays features = note_feature_arrays(score);
  // Consonant lengths as a model might give them, negative and oversized ones included.
  std::vector<std::int64_t> consonants;
  std::uint64_t total = 0;
  bool overflow = false;
  for (std::size_t i = 0; i < features.consonants.size(); ++i) {
    consonants.push_back(features.consonants[i] < 0 ? 0 : features.note_durations[i] % 7 - 2);
    overflow |= __builtin_add_overflow(total, features.note_durations[i], &total);
  }
  const std::vector<U53> lengths = phoneme_lengths_from_notes(consonants, features.note_durations);
  std::vector<NotePhoneme> phonemes = phonemes_from_notes(score);
  // A zero consonant lists nothing, so only then do the sequences line up.
  bool all_listed = true;
  for (std::size_t i = 0; i < consonants.size(); ++i) {
    if (features.consonants[i] >= 0 && consonants[i] == 0) all_listed = false;
  }
  std::uint64_t sum = 0;
  for (U53 n : lengths) sum += n.get();
  if (!overflow && sum != total) internal_error("phoneme lengths lose frames");
  if (!all_listed) return;
  const std::vector<FramePhoneme> frames = join_frame_phonemes(lengths, phonemes);
  for (const FramePhonemeWithNote& pair : pair_frame_phonemes_built_from_score(frames, score)) {
    (void)frame_phoneme_input(*pair.phoneme, *pair.note);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (CauseOr<Score> score = score_from_json(text)) {
    CauseOr<Score> back = score_from_json(score_to_json(*score));
    if (!back || !(*back == *score)) internal_error("a written score does not read back");
    if (Result<ValidatedScore> checked = validate_score(*score)) interpret(*checked);
  } else if (score.error()->message().empty()) {
    internal_error("a fault without text");
  }

  if (CauseOr<FrameAudioQuery> query = frame_audio_query_from_json(text)) {
    CauseOr<FrameAudioQuery> back = frame_audio_query_from_json(frame_audio_query_to_json(*query));
    if (!back || !(*back == *query)) internal_error("a written frame query does not read back");
  }
  return 0;
}
