/*
 * Checks reading and writing of scores and frame audio queries as JSON. Round trips start from
 * text already in the written form, so the output must equal the input exactly; looser input, such
 * as reordered keys or arrays in place of objects, must come out in that same form. Fault tables
 * then compare the message for each refused text, with the position removed so that the expected
 * strings don't depend on columns. One separate check covers the position itself.
 */
#include "engine/song/score_json.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlith {
namespace {

// The value read, or an empty one after a failed expectation.
template <class T>
T read_ok(CauseOr<T> read) {
  // The streamed text is evaluated on failure alone, so error() is not touched for a successful
  // reading.
  EXPECT_TRUE(read) << read.error()->message();
  // T must be default constructible, because the caller goes on with an empty value after a
  // failure. Callers that index into the result therefore check its size first.
  return read ? std::move(read).value() : T();
}

// The message of the fault a failed reading holds, without its position.
template <class T>
std::string fault_message(const CauseOr<T>& read) {
  // An accepted text yields a marker that matches no expected message, so a table row that should
  // have failed shows up as a plain mismatch.
  if (read) return "(accepted)";
  // as_fault gives null when the error is something other than a JSON fault, and that case gets
  // its own marker.
  const json::Fault* fault = json::as_fault(read.error());
  return fault ? fault->message : "(not a JSON fault)";
}

TEST(ScoreJson, RoundTrip) {
  // This is the exact written form: no spaces, keys in a fixed order and null written out for a
  // missing id or key. The second note has the largest key, 127, and the largest frame length,
  // 2^53 - 1.
  const std::string text =
      R"({"notes":[{"id":null,"key":null,"lyric":"","frame_length":10},)"
      R"({"id":"n\"1","key":127,"lyric":"キャ","frame_length":9007199254740991}]})";
  Score score = read_ok(score_from_json(text));
  // Stops the test before the indexing below if the reading failed and gave an empty score.
  ASSERT_EQ(score.notes.size(), 2u);
  EXPECT_TRUE(score.notes[0].lyric.is_rest());
  EXPECT_EQ(score.notes[1].id->text(), "n\"1");
  EXPECT_EQ(score.notes[1].key->get(), 127);
  EXPECT_EQ(score_to_json(score), text);

  // Keys in any order and absent, hiragana, unknown keys, the array form.
  score = read_ok(score_from_json(
      R"( {"x":{"a":[1]},"notes":[{"frame_length":3,"lyric":""},[null,60,"きゃ",4]]} )"));
  // Absent id and key are written as null, the unknown key x is dropped and hiragana comes back as
  // katakana. The array form fills id, key, lyric and frame_length by position.
  EXPECT_EQ(score_to_json(score), R"({"notes":[{"id":null,"key":null,"lyric":"","frame_length":3},)"
                                  R"({"id":null,"key":60,"lyric":"キャ","frame_length":4}]})");
}

TEST(ScoreJson, Faults) {
  // A number of the wrong kind is an invalid type (1.5 as a key), one out of range an invalid
  // value (128). 2^53 is the first frame length refused. Elements are checked before the array
  // length: [null,"",1] is short too, but its string in the key position is reported first.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"notes":[{"key":128,"lyric":"か","frame_length":5}]})",
       "invalid value: integer `128`, expected an integer inside `0..=127`"},
      {R"({"notes":[{"key":-1,"lyric":"か","frame_length":5}]})",
       "invalid value: integer `-1`, expected an integer inside `0..=127`"},
      {R"({"notes":[{"key":1.5,"lyric":"か","frame_length":5}]})",
       "invalid type: floating point `1.5`, expected an integer inside `0..=127`"},
      {R"({"notes":[{"key":60,"lyric":"かっ","frame_length":5}]})",
       "invalid value: string \"かっ\", expected a string that represents zero or one mora kana"},
      {R"({"notes":[{"key":60,"lyric":"ぢ","frame_length":5}]})",
       "invalid value: string \"ぢ\", expected a string that represents zero or one mora kana"},
      {R"({"notes":[{"lyric":3,"frame_length":5}]})",
       "invalid type: integer `3`, expected a string that represents zero or one mora kana"},
      {R"({"notes":[{"lyric":"","frame_length":9007199254740992}]})",
       "invalid value: integer `9007199254740992`, expected a 53-bit unsigned integer"},
      {R"({"notes":[{"lyric":"","frame_length":-1}]})",
       "invalid value: integer `-1`, expected a 53-bit unsigned integer"},
      {R"({"notes":[{"id":1,"lyric":"","frame_length":1}]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"notes":[{"frame_length":1}]})", "missing field `lyric`"},
      {R"({"notes":[{"lyric":"","lyric":"","frame_length":1}]})", "duplicate field `lyric`"},
      {R"({"notes":[[null,null,""]]})", "invalid length 3, expected struct Note with 4 elements"},
      {R"({"notes":[[null,"",1]]})",
       "invalid type: string \"\", expected an integer inside `0..=127`"},
      {R"([])", "invalid length 0, expected struct Score with 1 element"},
      {R"({})", "missing field `notes`"},
      {R"(3)", "invalid type: integer `3`, expected struct Score"},
      {R"({"notes":[3]})", "invalid type: integer `3`, expected struct Note"},
      {R"({"notes":{}})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fault_message(score_from_json(c.text)), c.message) << c.text;
  }

  const CauseOr<Score> score =
      score_from_json("{\"notes\":[\n{\"key\":200,\"lyric\":\"\",\"frame_length\":1}]}");
  ASSERT_FALSE(score);
  EXPECT_EQ(
      score.error()->message(),
      "invalid value: integer `200`, expected an integer inside `0..=127` at line 2 column 10");
}

TEST(FrameAudioQueryJson, RoundTrip) {
  // The numbers cover forms that a writer could easily change: a whole number keeps its .0, 1e-7
  // stays in exponent form and -0.0 keeps its sign. A negative volume is allowed, unlike a
  // negative f0.
  const std::string text = R"({"f0":[0.0,440.5],"volume":[0.1,1e-7,-0.0,-2.5],"phonemes":[)"
                           R"({"phoneme":"pau","frame_length":1,"note_id":null},)"
                           R"({"phoneme":"silB","frame_length":0,"note_id":"a"},)"
                           R"({"phoneme":"ky","frame_length":2,"note_id":"b"}],)"
                           R"("volumeScale":1.5,"outputSamplingRate":48000,"outputStereo":true})";
  FrameAudioQuery query = read_ok(frame_audio_query_from_json(text));
  EXPECT_EQ(query.phonemes[1].phoneme.text(), "silB");
  EXPECT_EQ(phoneme_to_id(query.phonemes[2].phoneme), 25);
  EXPECT_EQ(query.output_sampling_rate.get(), 48000u);
  EXPECT_EQ(frame_audio_query_to_json(query), text);

  // An array supplies the six fields by position, and the nested phoneme is an array as well.
  // Integers are accepted where floats are expected and are written back as floats, so 2 becomes
  // 2.0.
  query = read_ok(frame_audio_query_from_json(R"([[1],[2],[["a",3,null]],2,24000,false])"));
  EXPECT_EQ(
      frame_audio_query_to_json(query),
      R"({"f0":[1.0],"volume":[2.0],"phonemes":[{"phoneme":"a","frame_length":3,)"
      R"("note_id":null}],"volumeScale":2.0,"outputSamplingRate":24000,"outputStereo":false})");
}

TEST(FrameAudioQueryJson, Faults) {
  // Completes the object with valid remaining fields, so the fault can come just from the part
  // before it. Rows about these last fields spell out their own text.
  const std::string tail = R"(,"volumeScale":1,"outputSamplingRate":24000,"outputStereo":false})";
  const struct {
    // An owning string is needed because the rows join a literal with tail; a pointer into that
    // temporary would dangle.
    std::string text;
    const char* message;
  } cases[] = {
      {R"({"f0":[],"volume":[],"phonemes":[{"phoneme":"x","frame_length":1}])" + tail,
       "invalid value: string \"x\", expected a string that represents a phoneme"},
      {R"({"f0":[],"volume":[],"phonemes":[{"phoneme":1,"frame_length":1}])" + tail,
       "invalid type: integer `1`, expected a string that represents a phoneme"},
      {R"({"f0":[],"volume":[],"phonemes":[["a",1]])" + tail,
       "invalid length 2, expected struct FramePhoneme with 3 elements"},
      {R"({"f0":["a"],"volume":[],"phonemes":[])" + tail,
       "invalid type: string \"a\", expected f32"},
      // Pitch is positive and finite, volume finite.
      {R"({"f0":[1,-0.0],"volume":[],"phonemes":[])" + tail, "Number is negative"},
      {R"({"f0":[1e39],"volume":[],"phonemes":[])" + tail, "Number is infinite"},
      {R"({"f0":[],"volume":[-1e39],"phonemes":[])" + tail, "Number is infinite"},
      {R"({"f0":[],"volume":[],"phonemes":[],"volumeScale":-1,"outputSamplingRate":24000,"outputStereo":false})",
       "Number is negative"},
      {R"({"f0":[],"volume":[],"phonemes":[],"volumeScale":1,"outputSamplingRate":48001,"outputStereo":false})",
       "invalid value: integer `48001`, expected a 32-bit unsigned integer that is a non-zero "
       "multiple of 24000"},
      {R"({"f0":[],"volume":[],"phonemes":[],"volumeScale":1,"outputSamplingRate":24000})",
       "missing field `outputStereo`"},
      {R"([[],[],[],1,24000])",
       "invalid length 5, expected struct FrameAudioQuery with 6 elements"},
      {R"("q")", "invalid type: string \"q\", expected struct FrameAudioQuery"},
  };
  for (const auto& c : cases) {
    // Prints the input text on a mismatch, since the rows have no names.
    EXPECT_EQ(fault_message(frame_audio_query_from_json(c.text)), c.message) << c.text;
  }
}

}  // namespace
}  // namespace quorlith
