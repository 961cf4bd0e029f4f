#pragma once

// The song records: a score of notes (key, lyric, length) and the frame-level singing
// query made from it (per-frame pitch and volume, and the phonemes with their lengths).
// Frame counts are U53; one frame is 256 samples at 24000 Hz (93.75 per second).
// Checks of a score are in song_validation.h, JSON in score_json.h.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/talk/mora_kana.h"
#include "engine/talk/phoneme.h"
#include "numerics/positive_finite.h"
#include "numerics/sampling_rate.h"
#include "numerics/u53.h"

namespace quorlith {

// A caller's identifier of a note, copied to the frame phonemes made from it. Copies
// share the one immutable text.
class NoteId {
 public:
  explicit NoteId(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}

  const std::string& text() const { return *text_; }

  friend bool operator==(const NoteId& a, const NoteId& b) { return a.text() == b.text(); }

 private:
  std::shared_ptr<const std::string> text_;
};

// A key number, 0 to 127.
class NoteKey {
 public:
  static constexpr std::int64_t kMax = 127;

  static constexpr std::optional<NoteKey> make(std::int64_t value) {
    if (value < 0 || value > kMax) return std::nullopt;
    return NoteKey(static_cast<std::uint8_t>(value));
  }
  constexpr std::uint8_t get() const { return value_; }

  friend constexpr bool operator==(NoteKey, NoteKey) = default;

 private:
  constexpr explicit NoteKey(std::uint8_t value) : value_(value) {}
  std::uint8_t value_ = 0;
};

// A note's lyric: empty for a rest, else exactly one mora kana. Hiragana is read as
// katakana and kept so.
class Lyric {
 public:
  Lyric() = default;  // a rest
  explicit Lyric(MoraKana mora) : mora_(mora) {}
  // Nothing unless the text (after hiragana to katakana) is empty or one mora.
  static std::optional<Lyric> parse(std::string_view text);

  bool is_rest() const { return !mora_.has_value(); }
  const std::optional<MoraKana>& mora() const { return mora_; }
  // "" for a rest, else the mora's katakana.
  std::string_view text() const;

  friend bool operator==(const Lyric&, const Lyric&) = default;

 private:
  std::optional<MoraKana> mora_;
};

struct Note {
  std::optional<NoteId> id;
  // Present exactly when the lyric is not empty (checked by validate_note).
  std::optional<NoteKey> key;
  Lyric lyric;
  U53 frame_length;

  friend bool operator==(const Note&, const Note&) = default;
};

// Notes in time order; a valid score is non-empty and begins with a rest.
struct Score {
  std::vector<Note> notes;

  friend bool operator==(const Score&, const Score&) = default;
};

struct FramePhoneme {
  Phoneme phoneme;
  U53 frame_length;
  std::optional<NoteId> note_id;  // the note it came from

  friend bool operator==(const FramePhoneme&, const FramePhoneme&) = default;
};

struct FrameAudioQuery {
  std::vector<PositiveFinite> f0;  // pitch per frame
  std::vector<float> volume;       // volume per frame; finite
  std::vector<FramePhoneme> phonemes;
  PositiveFinite volume_scale = PositiveFinite::constant(1.0f);
  SamplingRate output_sampling_rate;  // 24000
  bool output_stereo = false;

  friend bool operator==(const FrameAudioQuery&, const FrameAudioQuery&) = default;
};

}  // namespace quorlith
