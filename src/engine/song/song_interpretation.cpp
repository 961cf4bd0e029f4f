/*
 * Converts between notes, phonemes with frame lengths, and per-frame arrays. A validated score
 * becomes one feature row per note; consonant lengths then split the notes into phoneme lengths,
 * which are joined by position with the phonemes of the same score. In the other direction, frame
 * phonemes are expanded to one array element per frame, after their total has been checked and
 * room reserved. Broken agreements between these steps go to internal_error, while totals too
 * large for memory throw SizeOverflow.
 */
#include "engine/song/song_interpretation.h"

#include <limits>
#include <new>
#include <string>

#include "base/size_overflow.h"
#include "numerics/saturating.h"

namespace quorlith {
namespace {

U53 to_u53(std::uint64_t value, const char* fault) {
  const std::optional<U53> out = U53::make(value);
  if (!out) internal_error(fault);
  return *out;
}

template <class Frames>
std::size_t checked_count(const Frames& frames,
                          U53 (*length_of)(const typename Frames::value_type&)) {
  // The most 8-byte elements whose byte size still fits ptrdiff_t.
  constexpr std::uint64_t kMaxElements =
      std::numeric_limits<std::ptrdiff_t>::max() / sizeof(std::int64_t);
  std::uint64_t total = 0;
  for (const auto& frame : frames) {
    if (__builtin_add_overflow(total, length_of(frame).get(), &total)) {
      throw SizeOverflow("the frame lengths add up to more than 2^64 frames: at most " +
                         std::to_string(kMaxElements));
    }
    // Tested after each addition, so the sum stops at the first frame past the limit; that is why
    // the message says "or more".
    if (total > kMaxElements) {
      throw SizeOverflow("the frame lengths add up to " + std::to_string(total) +
                         " frames or more: at most " + std::to_string(kMaxElements));
    }
  }
  return static_cast<std::size_t>(total);
}

// Room for `frames` elements in each array; an allocation that fails names the size.
template <class... Arrays>
void reserve_frames(std::size_t frames, Arrays&... arrays) {
  // Only std::bad_alloc is caught. A request above a vector's max_size throws std::length_error
  // instead, which is why callers get `frames` from checked_count first.
  try {
    (arrays.reserve(frames), ...);
  } catch (const std::bad_alloc&) {
    // For 1000 frames in two arrays of 8-byte elements this is 16000 bytes.
    const std::size_t bytes = (... + (frames * sizeof(typename Arrays::value_type)));
    throw SizeOverflow("per-frame arrays of " + std::to_string(frames) + " frames (" +
                       std::to_string(bytes) + " bytes) do not fit in memory");
  }
}

}  // namespace

NoteFeatureArrays note_feature_arrays(const ValidatedScore& score) {
  NoteFeatureArrays out;
  const std::size_t n = score.notes().size();
  out.note_durations.reserve(n);
  out.consonants.reserve(n);
  out.vowels.reserve(n);
  for (const ValidatedNote& note : score.notes()) {
    out.note_durations.push_back(note.frame_length.to_i64());
    // -1 stands for no consonant, for a rest as well as for a vowel alone. A rest's vowel is 0,
    // the same id phonemes_from_notes gives it.
    out.consonants.push_back(note.mora ? note.mora->consonant_id : -1);
    out.vowels.push_back(note.mora ? note.mora->vowel_id : 0);
  }
  return out;
}

// A consonant is sung before its note begins, so its frames come off the end of the note before.
// Notes {10, 20, 5} with consonants {0, 4, 0} give {6, 4, 20, 5}: the total stays 35.
std::vector<U53> phoneme_lengths_from_notes(std::span<const std::int64_t> consonant_lengths,
                                            std::span<const std::int64_t> note_lengths) {
  if (consonant_lengths.size() != note_lengths.size()) internal_error("must be same length");
  if (note_lengths.empty()) internal_error("this should be non-empty");
  // The first note has no note before it to take frames from.
  if (consonant_lengths[0] != 0) internal_error("`consonant_lengths[0]` cannot be non-zero");

  std::vector<U53> out;
  out.reserve(2 * note_lengths.size());
  for (std::size_t i = 0; i + 1 < note_lengths.size(); ++i) {
    if (note_lengths[i] < 0) internal_error("a note length is a frame count");
    const auto duration = static_cast<std::uint64_t>(note_lengths[i]);
    const std::int64_t next_consonant = consonant_lengths[i + 1];
    std::uint64_t consonant = 0;
    // A negative or too long consonant gets half of the note instead: 14 against a note of 10
    // becomes 5, leaving 5. A note of 1 gives 0 and keeps its frame.
    if (next_consonant < 0 || static_cast<std::uint64_t>(next_consonant) > duration) {
      consonant = duration / 2;
    } else {
      consonant = static_cast<std::uint64_t>(next_consonant);
    }
    if (consonant > duration) {
      internal_error("each `next_consonant_length` should have been replaced with small values");
    }
    out.push_back(to_u53(duration - consonant, "should equal or be smaller than `note_duration`"));
    // Tests the given length, not the adjusted one: a consonant cut to 0 frames still needs its
    // entry, or the list would be shorter than that of phonemes_from_notes.
    if (next_consonant != 0) out.push_back(to_u53(consonant, "too large"));
  }
  if (note_lengths.back() < 0) internal_error("a note length is a frame count");
  // No consonant follows the last note, so it keeps its full length.
  out.push_back(to_u53(static_cast<std::uint64_t>(note_lengths.back()),
                       "should equal or be smaller than `note_duration`"));
  return out;
}

std::vector<NotePhoneme> phonemes_from_notes(const ValidatedScore& score) {
  std::vector<NotePhoneme> out;
  out.reserve(2 * score.notes().size());
  for (const ValidatedNote& note : score.notes()) {
    if (!note.mora) {
      out.push_back({0, note.id});
      continue;
    }
    // Consonant before vowel, the order in which phoneme_lengths_from_notes lists the lengths.
    if (note.mora->consonant_id >= 0) out.push_back({note.mora->consonant_id, note.id});
    out.push_back({note.mora->vowel_id, note.id});
  }
  return out;
}

std::vector<FramePhoneme> join_frame_phonemes(std::span<const U53> lengths,
                                              std::span<const NotePhoneme> phonemes) {
  // Pairing is by position alone, so one missing entry would shift every later length to the wrong
  // phoneme.
  if (lengths.size() != phonemes.size()) internal_error("must be same length");
  std::vector<FramePhoneme> out;
  out.reserve(lengths.size());
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    out.push_back({phoneme_from_index(phonemes[k].phoneme_id), lengths[k], phonemes[k].note_id});
  }
  return out;
}

FramePhonemeInput frame_phoneme_input(const FramePhoneme& phoneme, const ValidatedNote& note) {
  // A rest has no key to give, and -1 lies outside the valid 0 to 127.
  return {phoneme.frame_length.to_i64(), phoneme_to_id(phoneme.phoneme),
          note.is_rest() ? std::int64_t{-1} : std::int64_t{note.key}};
}

// Stops at the 64-bit maximum instead of wrapping. checked_frame_count throws instead, for callers
// that are about to allocate.
std::uint64_t total_frame_length(std::span<const FramePhoneme> phonemes) {
  std::uint64_t total = 0;
  for (const FramePhoneme& p : phonemes) total = saturating_add(total, p.frame_length.get());
  return total;
}

std::size_t checked_frame_count(std::span<const FramePhoneme> phonemes) {
  return checked_count(
      phonemes, +[](const FramePhoneme& p) { return p.frame_length; });
}

// Expands runs: phoneme 7 at key 60 for 3 frames adds 7, 7, 7 and 60, 60, 60. Both arrays grow by
// the same `n`, so they stay aligned; a length of 0 adds nothing.
FrameNoteArrays frame_note_arrays(std::span<const FramePhonemeWithNote> pairs) {
  const std::size_t frames = checked_count(
      pairs, +[](const FramePhonemeWithNote& p) { return p.phoneme->frame_length; });
  FrameNoteArrays out;
  reserve_frames(frames, out.phonemes, out.notes);
  for (const FramePhonemeWithNote& pair : pairs) {
    const FramePhonemeInput input = frame_phoneme_input(*pair.phoneme, *pair.note);
    const auto n = static_cast<std::size_t>(input.frame_length);
    out.phonemes.insert(out.phonemes.end(), n, input.phoneme_id);
    out.notes.insert(out.notes.end(), n, input.key);
  }
  return out;
}

SfDecodeInputs frame_audio_query_to_sf_decode_inputs(const FrameAudioQuery& query) {
  SfDecodeInputs out;
  reserve_frames(checked_frame_count(query.phonemes), out.frame_phonemes);
  for (const FramePhoneme& p : query.phonemes) {
    out.frame_phonemes.insert(out.frame_phonemes.end(), p.frame_length.get(),
                              phoneme_to_id(p.phoneme));
  }
  // `f0` and `volume` keep their own lengths, even where these differ from the number of frame
  // phonemes.
  out.f0.assign(query.f0.begin(), query.f0.end());
  out.volume = query.volume;
  return out;
}

}  // namespace quorlith
