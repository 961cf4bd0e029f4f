// Debug texts of the checked numbers and of the talk and song records.

#include <gtest/gtest.h>

#include "base/debug_text.h"
#include "engine/song/song_debug.h"
#include "engine/talk/talk_debug.h"
#include "numerics/numerics_debug.h"

namespace quorlith {
namespace {

TEST(RecordDebugText, Numbers) {
  EXPECT_EQ(debug_text(PositiveFinite::constant(1.0f)), "PositiveFinite(1.0)");
  EXPECT_EQ(debug_text(*PositiveFinite::make(0.00005f)), "PositiveFinite(5e-5)");
  EXPECT_EQ(debug_text(*PositiveFinite::make(24000.0f)), "PositiveFinite(24000.0)");
  EXPECT_EQ(debug_text(*SamplingRate::make(48000)), "SamplingRate(48000)");
  // Unlike the other checked numbers, a U53 prints without its type name. The maximum is 2^53 - 1.
  EXPECT_EQ(debug_text(*U53::make(U53::kMax)), "9007199254740991");
}

TEST(RecordDebugText, Phonemes) {
  // A phoneme prints as its bare symbol, whereas the silences are wrapped in Sil with their
  // original spelling quoted, so "silB", "xsil" and "sil" remain distinguishable.
  EXPECT_EQ(debug_text(*parse_phoneme("pau")), "pau");
  EXPECT_EQ(debug_text(*parse_phoneme("ky")), "ky");
  EXPECT_EQ(debug_text(*parse_phoneme("silB")), R"(Sil("silB"))");
  EXPECT_EQ(debug_text(*parse_consonant("sh")), "sh");
  EXPECT_EQ(debug_text(*parse_non_consonant("N")), "N");
  EXPECT_EQ(debug_text(*parse_non_consonant("xsil")), R"(Sil("xsil"))");
}

TEST(RecordDebugText, TalkRecords) {
  Mora ka;
  ka.text = "カ";
  ka.consonant = *parse_consonant("k");
  ka.consonant_length = *PositiveFinite::make(0.05f);
  ka.vowel = *parse_non_consonant("a");
  ka.vowel_length = *PositiveFinite::make(0.1f);
  ka.pitch = 5.5f;
  // Only the text and vowel are set, so the expected output also fixes the defaults of a mora: no
  // consonant, and a vowel length and pitch of 0.0.
  Mora pause;
  pause.text = "、";
  pause.vowel = *parse_non_consonant("pau");
  AccentPhrase phrase;
  phrase.moras = {ka};
  phrase.accent = 1;
  phrase.pause_mora = pause;
  // The scales, margins and sampling rate are left alone, which makes the text below a check of
  // the query's default values too. A changed default breaks this test even if the formatting is
  // untouched.
  AudioQuery query;
  query.accent_phrases = {phrase};
  query.kana = "カ'、";

  // An absent consonant prints as None and a present one as Some(...), with the number type nested
  // inside. The accent and the pitch are plain numbers and carry no type name.
  EXPECT_EQ(
      debug_text(ka),
      R"(Mora { text: "カ", consonant: Some(k), consonant_length: Some(PositiveFinite(0.05)), vowel: a, vowel_length: PositiveFinite(0.1), pitch: 5.5 })");
  EXPECT_EQ(
      debug_text(query),
      R"(AudioQuery { accent_phrases: [AccentPhrase { moras: [Mora { text: "カ", consonant: Some(k), consonant_length: Some(PositiveFinite(0.05)), vowel: a, vowel_length: PositiveFinite(0.1), pitch: 5.5 }], accent: 1, pause_mora: Some(Mora { text: "、", consonant: None, consonant_length: None, vowel: pau, vowel_length: PositiveFinite(0.0), pitch: 0.0 }), is_interrogative: false }], speed_scale: PositiveFinite(1.0), pitch_scale: 0.0, intonation_scale: 1.0, volume_scale: PositiveFinite(1.0), pre_phoneme_length: PositiveFinite(0.1), post_phoneme_length: PositiveFinite(0.1), output_sampling_rate: SamplingRate(24000), output_stereo: false, kana: Some("カ'、") })");
}

TEST(RecordDebugText, SongRecords) {
  // Without an id, key or lyric, the note prints None twice and then an empty string, so the lyric
  // is not an optional.
  Note rest;
  rest.frame_length = *U53::make(30);
  Note ka;
  // The quote inside the id must come out escaped, or the debug text would be ambiguous.
  ka.id = NoteId("n\"1");
  ka.key = NoteKey::make(60);
  // Parsing turns the hiragana into katakana, so the expected text shows カ.
  ka.lyric = *Lyric::parse("か");
  ka.frame_length = *U53::make(40);
  EXPECT_EQ(
      debug_text(Score{{rest, ka}}),
      R"(Score { notes: [Note { id: None, key: None, lyric: "", frame_length: 30 }, Note { id: Some(NoteId("n\"1")), key: Some(60), lyric: "カ", frame_length: 40 }] })");

  FrameAudioQuery query;
  // The f0 values are checked numbers and print with their type name, while the volumes are plain
  // floats and print bare. Zero is accepted by PositiveFinite.
  query.f0 = {PositiveFinite::constant(0.0f), PositiveFinite::constant(440.5f)};
  query.volume = {0.00005f};
  query.phonemes = {{*parse_phoneme("sil"), *U53::make(24), NoteId("a")},
                    {*parse_phoneme("k"), *U53::make(6), std::nullopt}};
  EXPECT_EQ(
      debug_text(query),
      R"(FrameAudioQuery { f0: [PositiveFinite(0.0), PositiveFinite(440.5)], volume: [5e-5], phonemes: [FramePhoneme { phoneme: Sil("sil"), frame_length: 24, note_id: Some(NoteId("a")) }, FramePhoneme { phoneme: k, frame_length: 6, note_id: None }], volume_scale: PositiveFinite(1.0), output_sampling_rate: SamplingRate(24000), output_stereo: false })");
}

}  // namespace
}  // namespace quorlith
