#include "engine/talk/full_context_label.h"

#include <limits>

#include "base/debug_text.h"

namespace quorlith {

std::string LabelParseError::message() const {
  return "invalid full-context label: expected " + expected_ + " at byte " +
         std::to_string(offset_) + " of " + debug_quote(line_);
}

std::string LabelParseError::debug() const {
  return "LabelParseError { line: " + debug_quote(line_) + ", offset: " + std::to_string(offset_) +
         ", expected: " + debug_quote(expected_) + " }";
}

namespace {

constexpr std::string_view kAbsent = "xx";

// A number field that reads "xx". Kept out of std::optional so that the hot path
// returns a plain int.
constexpr int kAbsentNumber = std::numeric_limits<int>::min();

bool is_label_separator(char c) {
  return c == '^' || c == '-' || c == '+' || c == '=' || c == '/' || c == ':';
}

// Reads a label from left to right; the first mismatch records what was expected.
class LabelReader {
 public:
  explicit LabelReader(std::string_view line) : line_(line) {}

  bool failed() const { return failed_; }
  bool at_end() const { return pos_ == line_.size(); }

  // The separators are a few bytes long: compared in place, without a call.
  void expect(std::string_view literal) {
    if (failed_) return;
    if (literal.size() > line_.size() - pos_) return fail_literal(literal);
    const char* at = line_.data() + pos_;
    for (std::size_t i = 0; i < literal.size(); ++i) {
      if (at[i] != literal[i]) return fail_literal(literal);
    }
    pos_ += literal.size();
  }

  // Text up to (not including) `delimiter`, which holds none of "^-+=/:", into
  // `out`; "xx" reads as absent.
  void phoneme(char delimiter, std::optional<std::string>& out) {
    if (failed_) return;
    std::size_t end = pos_;
    for (; end < line_.size() && line_[end] != delimiter; ++end) {
      if (is_label_separator(line_[end])) break;
    }
    if (end == line_.size() || line_[end] != delimiter || end == pos_) {
      fail_phoneme(delimiter);
      return;
    }
    std::string_view text = line_.substr(pos_, end - pos_);
    pos_ = end;
    if (text == kAbsent) {
      out.reset();
    } else if (out) {
      out->assign(text);
    } else {
      out.emplace(text);
    }
  }

  // "xx" (kAbsentNumber) or a decimal number within [lo, hi].
  int number(int lo, int hi) {
    if (failed_) return kAbsentNumber;
    const char* at = line_.data() + pos_;
    const std::size_t left = line_.size() - pos_;
    if (left >= kAbsent.size() && at[0] == kAbsent[0] && at[1] == kAbsent[1]) {
      pos_ += kAbsent.size();
      return kAbsentNumber;
    }
    std::size_t i = 0;
    const bool negative = lo < 0 && left > 0 && at[0] == '-';
    if (negative) i = 1;
    const std::size_t first_digit = i;
    int value = 0;
    for (; i < left && at[i] >= '0' && at[i] <= '9'; ++i) {
      if (value <= hi - lo) value = value * 10 + (at[i] - '0');  // else already out of range
    }
    if (negative) value = -value;
    if (i == first_digit || value < lo || value > hi) {
      fail_number(lo, hi);
      return kAbsentNumber;
    }
    pos_ += i;
    return value;
  }

  int u8() { return number(0, std::numeric_limits<std::uint8_t>::max()); }

  // A section is absent when all of its fields are, present when none are.
  template <std::size_t N>
  bool all_or_none(const std::array<int, N>& fields, std::size_t section_start,
                   const char* section) {
    if (failed_) return false;
    std::size_t present = 0;
    for (int f : fields) present += f != kAbsentNumber;
    if (present != 0 && present != N) {
      pos_ = section_start;
      fail(std::string("section ") + section + " with all or none of its values");
      return false;
    }
    return present == N;
  }

  std::size_t pos() const { return pos_; }

  // Records a failure at `pos` unless an earlier one is recorded.
  void fail_at(std::size_t pos, std::string expected) {
    if (failed_) return;
    pos_ = pos;
    fail(std::move(expected));
  }

  Cause error() const {
    return std::make_shared<const LabelParseError>(std::string(line_), pos_, expected_);
  }

 private:
  void fail(std::string expected) {
    failed_ = true;
    expected_ = std::move(expected);
  }

  // The texts of the failures, built out of line to keep the readers small.
  [[gnu::noinline, gnu::cold]] void fail_literal(std::string_view literal) {
    fail("`" + std::string(literal) + "`");
  }
  [[gnu::noinline, gnu::cold]] void fail_phoneme(char delimiter) {
    fail("a phoneme followed by `" + std::string(1, delimiter) + "`");
  }
  [[gnu::noinline, gnu::cold]] void fail_number(int lo, int hi) {
    fail("`xx` or a number from " + std::to_string(lo) + " to " + std::to_string(hi));
  }

  std::string_view line_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  std::string expected_;
};

std::uint8_t narrow(int v) {
  return static_cast<std::uint8_t>(v);
}

}  // namespace

CauseOr<FullContextLabel> parse_full_context_label(std::string_view line) {
  return parse_full_context_label(line, nullptr);
}

CauseOr<FullContextLabel> parse_full_context_label(std::string_view line, LabelSequence* sequence) {
  FullContextLabel label;
  QL_TRY(parse_full_context_label(line, sequence, label));
  return label;
}

CauseOr<void> parse_full_context_label(std::string_view line, LabelSequence* sequence,
                                       FullContextLabel& label) {
  LabelReader r(line);

  r.phoneme('^', label.phonemes[0]);
  r.expect("^");
  r.phoneme('-', label.phonemes[1]);
  r.expect("-");
  r.phoneme('+', label.phonemes[2]);
  r.expect("+");
  r.phoneme('=', label.phonemes[3]);
  r.expect("=");
  r.phoneme('/', label.phonemes[4]);
  label.mora.reset();
  label.accent_phrase.reset();
  label.breath_group.reset();
  label.utterance = LabelUtterance();

  {  // A
    r.expect("/A:");
    std::size_t start = r.pos();
    std::array<int, 3> a;
    a[0] = r.number(-128, 127);
    r.expect("+");
    a[1] = r.u8();
    r.expect("+");
    a[2] = r.u8();
    if (r.all_or_none(a, start, "A")) {
      label.mora = LabelMora{static_cast<std::int8_t>(a[0]), narrow(a[1]), narrow(a[2])};
    }
  }
  // The rest is read from its own bytes alone: the same bytes as the line before
  // read alike.
  const std::size_t tail_start = r.pos();
  if (sequence != nullptr && sequence->known_ && !r.failed() &&
      line.substr(tail_start) == sequence->tail_) {
    label.accent_phrase = sequence->accent_phrase_;
    label.breath_group = sequence->breath_group_;
    label.utterance = sequence->utterance_;
    return {};
  }
  if (sequence != nullptr) sequence->known_ = false;
  // B, C and D: part of speech, conjugation type and form of three words.
  for (const char* prefix : {"/B:", "/C:", "/D:"}) {
    r.expect(prefix);
    r.u8();
    r.expect(prefix[1] == 'C' ? "_" : prefix[1] == 'B' ? "-" : "+");
    r.u8();
    r.expect(prefix[1] == 'C' ? "+" : "_");
    r.u8();
  }
  // From E on the sections describe the accent phrases and breath groups: the
  // same bytes as the last line of another word of the phrase read alike.
  const std::size_t phrase_start = r.pos();
  if (sequence != nullptr && sequence->phrase_known_ && !r.failed() &&
      line.substr(phrase_start) == sequence->phrase_tail_) {
    label.accent_phrase = sequence->accent_phrase_;
    label.breath_group = sequence->breath_group_;
    label.utterance = sequence->utterance_;
    sequence->tail_.assign(line.substr(tail_start));
    sequence->known_ = true;
    return {};
  }
  if (sequence != nullptr) sequence->phrase_known_ = false;
  {  // E: the previous accent phrase
    r.expect("/E:");
    r.u8();
    r.expect("_");
    r.u8();
    r.expect("!");
    r.number(0, 1);
    r.expect("_xx-");
    r.number(0, 1);
  }
  {  // F
    r.expect("/F:");
    std::size_t start = r.pos();
    std::array<int, 7> f;
    f[0] = r.u8();
    r.expect("_");
    f[1] = r.u8();
    r.expect("#");
    f[2] = r.number(0, 1);
    r.expect("_xx@");
    f[3] = r.u8();
    r.expect("_");
    f[4] = r.u8();
    r.expect("|");
    f[5] = r.u8();
    r.expect("_");
    f[6] = r.u8();
    if (r.all_or_none(f, start, "F")) {
      label.accent_phrase = LabelAccentPhrase{narrow(f[0]), narrow(f[1]), f[2] == 1,   narrow(f[3]),
                                              narrow(f[4]), narrow(f[5]), narrow(f[6])};
    }
  }
  {  // G: the next accent phrase
    r.expect("/G:");
    r.u8();
    r.expect("_");
    r.u8();
    r.expect("%");
    r.number(0, 1);
    r.expect("_xx_");
    r.number(0, 1);
  }
  {  // H: the previous breath group
    r.expect("/H:");
    r.u8();
    r.expect("_");
    r.u8();
  }
  {  // I
    r.expect("/I:");
    std::size_t start = r.pos();
    std::array<int, 8> i;
    const char* separators[] = {"-", "@", "+", "&", "-", "|", "+"};
    for (std::size_t k = 0; k < i.size(); ++k) {
      if (k > 0) r.expect(separators[k - 1]);
      i[k] = r.u8();
    }
    if (r.all_or_none(i, start, "I")) {
      label.breath_group = LabelBreathGroup{narrow(i[0]), narrow(i[1]), narrow(i[2]), narrow(i[3]),
                                            narrow(i[4]), narrow(i[5]), narrow(i[6]), narrow(i[7])};
    }
  }
  {  // J: the next breath group
    r.expect("/J:");
    r.u8();
    r.expect("_");
    r.u8();
  }
  {  // K: always present
    r.expect("/K:");
    std::size_t start = r.pos();
    std::array<int, 3> k;
    k[0] = r.u8();
    r.expect("+");
    k[1] = r.u8();
    r.expect("-");
    k[2] = r.u8();
    if (r.all_or_none(k, start, "K")) {
      label.utterance = LabelUtterance{narrow(k[0]), narrow(k[1]), narrow(k[2])};
    } else {
      r.fail_at(start, "the numbers of section K");
    }
  }
  if (!r.at_end()) r.fail_at(r.pos(), "the end of the label");
  if (r.failed()) return r.error();
  if (sequence != nullptr) {
    sequence->tail_.assign(line.substr(tail_start));
    sequence->phrase_tail_.assign(line.substr(phrase_start));
    sequence->accent_phrase_ = label.accent_phrase;
    sequence->breath_group_ = label.breath_group;
    sequence->utterance_ = label.utterance;
    sequence->known_ = true;
    sequence->phrase_known_ = true;
  }
  return {};
}

}  // namespace quorlith
