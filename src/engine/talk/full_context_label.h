#pragma once

// Full-context labels: one line per phoneme, as the front end's label builder
// writes them,
//
//   p1^p2-p3+p4=p5/A:a1+a2+a3/B:b1-b2_b3/C:c1_c2+c3/D:d1+d2_d3/E:e1_e2!e3_xx-e4
//   /F:f1_f2#f3_xx@f5_f6|f7_f8/G:g1_g2%g3_xx_g4/H:h1_h2/I:i1-i2@i3+i4&i5-i6|i7+i8
//   /J:j1_j2/K:k1+k2-k3
//
// (one line, no break). "xx" marks an absent value. The parser checks the whole line
// and keeps the phonemes and the A, F, I and K sections, which is what the
// conversion into accent phrases reads.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace quorlith {

// A: the mora of the phoneme.
struct LabelMora {
  std::int8_t relative_accent_position = 0;  // a1
  std::uint8_t position_forward = 0;         // a2
  std::uint8_t position_backward = 0;        // a3

  friend bool operator==(const LabelMora&, const LabelMora&) = default;
};

// F: the accent phrase of the phoneme.
struct LabelAccentPhrase {
  std::uint8_t mora_count = 0;                       // f1
  std::uint8_t accent_position = 0;                  // f2
  bool is_interrogative = false;                     // f3
  std::uint8_t accent_phrase_position_forward = 0;   // f5
  std::uint8_t accent_phrase_position_backward = 0;  // f6
  std::uint8_t mora_position_forward = 0;            // f7
  std::uint8_t mora_position_backward = 0;           // f8

  friend bool operator==(const LabelAccentPhrase&, const LabelAccentPhrase&) = default;
};

// I: the breath group of the phoneme.
struct LabelBreathGroup {
  std::uint8_t accent_phrase_count = 0;              // i1
  std::uint8_t mora_count = 0;                       // i2
  std::uint8_t breath_group_position_forward = 0;    // i3
  std::uint8_t breath_group_position_backward = 0;   // i4
  std::uint8_t accent_phrase_position_forward = 0;   // i5
  std::uint8_t accent_phrase_position_backward = 0;  // i6
  std::uint8_t mora_position_forward = 0;            // i7
  std::uint8_t mora_position_backward = 0;           // i8

  friend bool operator==(const LabelBreathGroup&, const LabelBreathGroup&) = default;
};

// K: the whole utterance.
struct LabelUtterance {
  std::uint8_t breath_group_count = 0;   // k1
  std::uint8_t accent_phrase_count = 0;  // k2
  std::uint8_t mora_count = 0;           // k3

  friend bool operator==(const LabelUtterance&, const LabelUtterance&) = default;
};

struct FullContextLabel {
  // p1 to p5: two phonemes before, the label's own phoneme (p3), two after.
  std::array<std::optional<std::string>, 5> phonemes;
  std::optional<LabelMora> mora;                   // A
  std::optional<LabelAccentPhrase> accent_phrase;  // F
  std::optional<LabelBreathGroup> breath_group;    // I
  LabelUtterance utterance;                        // K

  const std::optional<std::string>& phoneme() const { return phonemes[2]; }
};

// A line that is not a full-context label. Its message names the byte offset, what
// was expected there, and the line.
class LabelParseError final : public ErrorSource {
 public:
  LabelParseError(std::string line, std::size_t offset, std::string expected)
      : line_(std::move(line)), offset_(offset), expected_(std::move(expected)) {}
  std::string message() const override;
  std::string debug() const override;

 private:
  std::string line_;
  std::size_t offset_;
  std::string expected_;
};

// Parses one label line. Fails with a LabelParseError.
CauseOr<FullContextLabel> parse_full_context_label(std::string_view line);

// What the last line of a run of lines held from section B on. The lines of one
// word share that part, so the next line that has the same bytes there takes its
// sections from here instead of reading them again.
class LabelSequence {
 private:
  friend CauseOr<void> parse_full_context_label(std::string_view, LabelSequence*,
                                                FullContextLabel&);
  bool known_ = false;
  std::string tail_;
  // The same from section E on, which the lines of all words of an accent
  // phrase share.
  bool phrase_known_ = false;
  std::string phrase_tail_;
  std::optional<LabelAccentPhrase> accent_phrase_;
  std::optional<LabelBreathGroup> breath_group_;
  LabelUtterance utterance_;
};

// The same parse for the next line of a run; the result is the same as without
// `sequence` (null: as without).
CauseOr<FullContextLabel> parse_full_context_label(std::string_view line, LabelSequence* sequence);

// The same parse into `label`, whose texts are reused; on failure `label` holds
// part of the line.
CauseOr<void> parse_full_context_label(std::string_view line, LabelSequence* sequence,
                                       FullContextLabel& label);

}  // namespace quorlith
