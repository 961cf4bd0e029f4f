// The nine operations end to end on the fixture models, in every flavour: the
// registry's lookups, the input builders, the runs, the output conversions and
// the checks that follow them.

#include <gtest/gtest.h>

#include "core/adjust/decoder_padding.h"
#include "core/adjust/output_checks.h"
#include "core/infer/operation_io.h"
#include "support/infer_support.h"

namespace quorlith {
namespace {

using testing::Flavour;

// Runs each operation through the same chain: find a serving session for a style, build named
// inputs, run them in the flavour under test, convert the output tensors, then apply the checks.
// One registry holding one model is shared by the whole suite, so tests must leave it loaded and
// unchanged. The fixture models do simple sums over their inputs, which lets the expected values
// be worked out by hand. The speaker input carries the inner voice, so a wrong style lookup also
// shows up in the numbers.
constexpr std::uint32_t kTalkStyle = 1;
constexpr std::uint32_t kStreamingStyle = 2;
constexpr std::uint32_t kSingStyle = 3;
constexpr std::int64_t kTalkInner = 7;  // the talk domain maps style 1 to inner voice 7

class OperationsTest : public ::testing::TestWithParam<Flavour> {
 protected:
  // Runs once for the suite, so the sessions are shared between the tests and the flavours. It is
  // static and cannot use GetParam; the flavour is chosen later, in run.
  static void SetUpTestSuite() {
    status_ = new Status(testing::runtime(), make_session_options(2, DeviceSpec::cpu()));
    VoiceModelBytes bytes;
    // Only the talk model is given a style map here. The tests of the other domains expect the
    // style id itself as inner voice.
    bytes.talk = testing::talk_bytes(std::make_shared<const StyleIdToInnerVoiceId>(
        StyleIdToInnerVoiceId{{StyleId{kTalkStyle}, InnerVoiceId{kTalkInner}}}));
    bytes.streaming_talk = testing::streaming_talk_bytes();
    bytes.singing_teacher = testing::singing_teacher_bytes();
    bytes.frame_decode = testing::frame_decode_bytes();
    // The three styles differ in type because the type decides which domains a style can be served
    // by. The sing style is used with both the singing teacher and the frame decode models.
    auto inserted = status_->insert_loaded_model(
        testing::header(testing::model_id(1),
                        {testing::character(
                            "uuid-a", {testing::style(kTalkStyle),
                                       testing::style(kStreamingStyle, StyleType::StreamingTalk),
                                       testing::style(kSingStyle, StyleType::Sing)})}),
        bytes, OnExistingVoiceModelId::Error);
    ASSERT_TRUE(inserted) << inserted.error().message();
  }
  // Clearing the pointer after the delete keeps a repeated run of the suite from starting with a
  // dangling one.
  static void TearDownTestSuite() {
    delete status_;
    status_ = nullptr;
  }

  template <class D>
  ServingSession serving(std::uint32_t style_id, typename D::Operation operation) {
    // Failures throw because the ASSERT macros only work in functions returning void; GoogleTest
    // reports the exception as a failure of the running test.
    auto serving = status_->session_for<D>(StyleId{style_id}, operation);
    if (!serving) throw std::runtime_error(serving.error().message());
    return std::move(*serving);
  }

  // Takes the input builder's result unopened, so an error in building the inputs ends the test
  // here with its message and the calls in the tests can stay nested.
  std::vector<OutputTensor> run(const ServingSession& s, CauseOr<NamedInputs> inputs) {
    if (!inputs) throw std::runtime_error(inputs.error()->message());
    RunResult result = testing::run_in(GetParam(), s.cell, std::move(*inputs));
    if (!result) throw std::runtime_error(result.error()->message());
    return std::move(*result);
  }

  // Uses the inner voice found by the lookup, not the style id: for the talk style the models
  // receive 7, not 1.
  static ArrayI64 speaker(const ServingSession& s) {
    return make_speaker_id(s.inner_voice_id.value);
  }

  static Status* status_;
};
Status* OperationsTest::status_ = nullptr;

// Row i gets its 1 at i * columns + ids[i]: ids {1, 2, 3} with 45 columns set elements 1, 47 and
// 93. An id must be below columns, otherwise it would land in the next row or past the end.
ArrayF32 one_hot(const std::vector<std::size_t>& ids, std::size_t columns = 45) {
  std::vector<float> data(ids.size() * columns, 0.0f);
  for (std::size_t i = 0; i < ids.size(); ++i) data[i * columns + ids[i]] = 1.0f;
  return ArrayF32({ids.size(), columns}, std::move(data));
}

// Repeats each value for one frame's worth of samples, the wave the fixture decoders give for
// per-frame values.
std::vector<float> frames_of(const std::vector<float>& values) {
  std::vector<float> wave;
  for (float v : values) wave.insert(wave.end(), kSamplesPerFrame, v);
  return wave;
}

TEST_P(OperationsTest, PredictDurationScalesAndFloors) {
  auto s = serving<TalkDomain>(kTalkStyle, TalkOperation::PredictDuration);
  EXPECT_EQ(s.inner_voice_id.value, kTalkInner);
  auto outputs =
      run(s, make_predict_duration_inputs({ArrayI64::vector({0, 3, 10, 25}), speaker(s)}));
  auto array = convert_predict_duration_output(std::move(outputs));
  ASSERT_TRUE(array);
  auto finite = ensure_finite_output(array_into_vec(std::move(*array)), describe_predict_duration);
  ASSERT_TRUE(finite);
  std::vector<float> lengths;
  // The finiteness check has to come first, because the minimum-length step works on the values it
  // has let through.
  for (PositiveFinite v : ensure_minimum_phoneme_length(*finite)) lengths.push_back(v);
  // Each length is (phoneme id + inner voice) / 10, so id 3 with voice 7 gives 1.0. Writing the
  // divisions out in float gives the same rounding, which exact comparison needs.
  EXPECT_EQ(lengths, (std::vector<float>{7 / 10.0f, 10 / 10.0f, 17 / 10.0f, 32 / 10.0f}));
}

TEST_P(OperationsTest, PredictIntonationTakesAScalarLength) {
  // The same inputs go to two domains with different inner voices, 7 through the map and 2 from
  // the style id itself.
  for (std::uint32_t style : {kTalkStyle, kStreamingStyle}) {
    auto s = style == kTalkStyle
                 ? serving<TalkDomain>(style, TalkOperation::PredictIntonation)
                 : serving<StreamingTalkDomain>(style, StreamingTalkOperation::PredictIntonation);
    // A scalar has no axes but still one element; a vector of length 1 would have one axis and
    // fail the check below.
    ArrayI64 length = make_length_scalar(3);
    EXPECT_EQ(length.ndim(), 0u);
    EXPECT_EQ(length.size(), 1u);
    auto outputs =
        run(s, make_predict_intonation_inputs(
                   {std::move(length), ArrayI64::vector({1, 2, 3}), ArrayI64::vector({0, 10, 0}),
                    ArrayI64::vector({0, 1, 0}), ArrayI64::vector({0, 0, 1}),
                    ArrayI64::vector({1, 0, 0}), ArrayI64::vector({0, 0, 100}), speaker(s)}));
    auto array = convert_predict_intonation_output(std::move(outputs));
    ASSERT_TRUE(array);
    auto f0 = ensure_finite_output(array_into_vec(std::move(*array)), describe_predict_intonation);
    ASSERT_TRUE(f0);
    const float inner = static_cast<float>(s.inner_voice_id.value);
    // Each value sums the length, the matching element of the six vectors and the voice. The
    // second is 3 + 2 + 10 + 1 = 16 before the voice, so 23 for talk and 18 for streaming. The
    // distinct magnitudes help to show which input was swapped or lost.
    EXPECT_EQ(*f0, (std::vector<float>{5 + inner, 16 + inner, 107 + inner})) << "style " << style;
  }
}

TEST_P(OperationsTest, DecodePaddedFeaturesAndTrimsThePadding) {
  auto s = serving<TalkDomain>(kTalkStyle, TalkOperation::Decode);
  auto padded = pad_decoder_feature(ArrayF32::vector({5, 6, 7}), one_hot({1, 2, 3}));
  auto outputs = run(s, make_decode_inputs({add_batch_axis(std::move(padded.f0)),
                                            std::move(padded.phoneme), speaker(s)}));
  auto wave = convert_decode_output(std::move(outputs));
  ASSERT_TRUE(wave);
  // Padding adds 38 frames at each end, so 3 frames become 79. The size is asserted before the
  // trimming below, whose iterator arithmetic needs a wave at least as long as both pads.
  ASSERT_EQ(wave->size(), (3 + 76) * kSamplesPerFrame);
  // The pad frames decode to f0 0 plus the pau row's 1 plus the speaker.
  EXPECT_EQ(wave->data().front(), 1.0f + kTalkInner);
  std::vector<float> samples = array_into_vec(std::move(*wave));
  std::vector<float> trimmed(samples.begin() + kDecoderPaddingSamples,
                             samples.end() - kDecoderPaddingSamples);
  // Each frame adds its f0, the 1 of its one-hot row and the voice. With k = 8 the three frames
  // hold 13, 14 and 15; the phoneme's column makes no difference to the sum.
  const float k = 1.0f + kTalkInner;
  EXPECT_EQ(trimmed, frames_of({5 + k, 6 + k, 7 + k}));
}

TEST_P(OperationsTest, StreamingIntermediateThenRenderedSegment) {
  auto gen = serving<StreamingTalkDomain>(kStreamingStyle,
                                          StreamingTalkOperation::GenerateFullIntermediate);
  auto padded = pad_decoder_feature(ArrayF32::vector({5, 6, 7}), one_hot({1, 2, 3}));
  auto spec = convert_generate_full_intermediate_output(
      run(gen, make_decode_inputs({add_batch_axis(std::move(padded.f0)), std::move(padded.phoneme),
                                   speaker(gen)})));
  ASSERT_TRUE(spec);
  // One row per padded frame, 3 + 76 = 79, with 4 columns. The slicing below depends on this
  // shape.
  ASSERT_EQ(spec->shape(), (Shape{79, 4}));
  // Keep 14 of the 38 pad rows at each end, as the render's margins.
  const std::size_t columns = 4;
  // Offsets count floats, so 24 rows are 24 * 4 elements. Dropping 24 of the 38 pad rows at each
  // end leaves 79 - 48 = 31 rows: 14 of margin, 3 of speech and 14 of margin.
  std::vector<float> rows(spec->data().begin() + 24 * columns, spec->data().end() - 24 * columns);
  const std::size_t segment_rows = rows.size() / columns;
  ArrayF32 segment({segment_rows, columns}, std::move(rows));

  auto render =
      serving<StreamingTalkDomain>(kStreamingStyle, StreamingTalkOperation::RenderAudioSegment);
  auto wave = convert_render_audio_segment_output(
      run(render, make_render_audio_segment_inputs({std::move(segment)})));
  ASSERT_TRUE(wave);
  ASSERT_EQ(wave->size(), 31 * kSamplesPerFrame);
  // Takes off the 14 margin frames at each end, so 31 frames shrink to the 3 real ones. With k = 3
  // they hold 8, 9 and 10.
  auto trimmed = trim_margin_from_wave(*wave);
  ASSERT_TRUE(trimmed);
  const float k = 1.0f + kStreamingStyle;  // no map entry: the style id is the inner voice
  EXPECT_EQ(*trimmed, frames_of({5 + k, 6 + k, 7 + k}));
}

TEST_P(OperationsTest, SingingTeacherOperations) {
  auto consonant = serving<SingingTeacherDomain>(
      kSingStyle, SingingTeacherOperation::PredictSingConsonantLength);
  // Each of the three inputs gets a batch axis of one. The digits keep them apart: 1 + 10 + 100 +
  // 3 gives 114 and 2 + 20 + 200 + 3 gives 227, so a missing input leaves a gap in its own decimal
  // place.
  auto lengths = convert_predict_sing_consonant_length_output(
      run(consonant,
          make_predict_sing_consonant_length_inputs(
              {add_batch_axis(ArrayI64::vector({1, 2})), add_batch_axis(ArrayI64::vector({10, 20})),
               add_batch_axis(ArrayI64::vector({100, 200})), speaker(consonant)})));
  ASSERT_TRUE(lengths);
  auto squeezed = squeeze_trailing_axis(std::move(*lengths));
  ASSERT_TRUE(squeezed);
  EXPECT_EQ(array_into_vec(std::move(*squeezed)),
            (std::vector<std::int64_t>{111 + kSingStyle, 222 + kSingStyle}));

  auto f0 = serving<SingingTeacherDomain>(kSingStyle, SingingTeacherOperation::PredictSingF0);
  auto f0s = convert_predict_sing_f0_output(run(
      f0, make_predict_sing_f0_inputs({add_batch_axis(ArrayI64::vector({0, 1})),
                                       add_batch_axis(ArrayI64::vector({60, 62})), speaker(f0)})));
  ASSERT_TRUE(f0s);
  auto f0_list = squeeze_trailing_axis(std::move(*f0s));
  ASSERT_TRUE(f0_list);
  // The pitch is checked more strictly than the volume below: negative values are rejected as well
  // as non-finite ones. The sums here are 0 + 60 + 3 = 63 and 1 + 62 + 3 = 66.
  auto checked = ensure_finite_non_negative_output(array_into_vec(std::move(*f0_list)),
                                                   describe_predict_sing_f0);
  ASSERT_TRUE(checked);
  EXPECT_EQ(*checked, (std::vector<float>{60 + kSingStyle, 63 + kSingStyle}));

  auto volume =
      serving<SingingTeacherDomain>(kSingStyle, SingingTeacherOperation::PredictSingVolume);
  auto volumes = convert_predict_sing_volume_output(
      run(volume,
          make_predict_sing_volume_inputs(
              {add_batch_axis(ArrayI64::vector({0, 0})), add_batch_axis(ArrayI64::vector({0, 0})),
               add_batch_axis(ArrayF32::vector({-3.5f, 0.25f})), speaker(volume)})));
  ASSERT_TRUE(volumes);
  auto volume_list = squeeze_trailing_axis(std::move(*volumes));
  ASSERT_TRUE(volume_list);
  auto finite =
      ensure_finite_output(array_into_vec(std::move(*volume_list)), describe_predict_sing_volume);
  ASSERT_TRUE(finite);  // negative volumes pass
  EXPECT_EQ(*finite, (std::vector<float>{-0.5f, 3.25f}));
}

TEST_P(OperationsTest, SfDecodeYieldsABatchOfOneWave) {
  auto s = serving<FrameDecodeDomain>(kSingStyle, FrameDecodeOperation::SfDecode);
  auto wav = convert_sf_decode_output(
      run(s, make_sf_decode_inputs({add_batch_axis(ArrayI64::vector({1, 2})),
                                    add_batch_axis(ArrayF32::vector({440, 220})),
                                    add_batch_axis(ArrayF32::vector({0.5f, 0.25f})), speaker(s)})));
  ASSERT_TRUE(wav);
  // The batch axis is still there after conversion: one wave of two frames. It is removed
  // separately, by squeeze_trailing_axis.
  EXPECT_EQ(wav->shape(), (Shape{1, 2 * kSamplesPerFrame}));
  auto squeezed = squeeze_trailing_axis(std::move(*wav));
  ASSERT_TRUE(squeezed);
  // The first frame is 1 + 440 + 0.5 + 3 = 444.5 and the second 2 + 220 + 0.25 + 3 = 225.25, all
  // exact in float.
  EXPECT_EQ(array_into_vec(std::move(*squeezed)),
            frames_of({441.5f + kSingStyle, 222.25f + kSingStyle}));
}

TEST_P(OperationsTest, EmptyBatchRuns) {
  auto s = serving<SingingTeacherDomain>(kSingStyle, SingingTeacherOperation::PredictSingF0);
  // One batch entry of zero frames, shape {1, 0}. An array without elements must pass through
  // input building, the run and the conversion without an error and keep that shape.
  ArrayI64 empty = add_batch_axis(ArrayI64::vector({}));
  EXPECT_EQ(empty.shape(), (Shape{1, 0}));
  auto f0s = convert_predict_sing_f0_output(
      run(s, make_predict_sing_f0_inputs(
                 {std::move(empty), add_batch_axis(ArrayI64::vector({})), speaker(s)})));
  ASSERT_TRUE(f0s);
  EXPECT_EQ(f0s->shape(), (Shape{1, 0}));
}

// Runs every test of the suite once per flavour, all against the registry built in SetUpTestSuite.
INSTANTIATE_TEST_SUITE_P(Flavours, OperationsTest,
                         ::testing::Values(Flavour::Blocking, Flavour::Pool,
                                           Flavour::PoolCancellable),
                         [](const auto& info) {
                           std::string name = testing::flavour_name(info.param);
                           // GoogleTest allows only letters, digits and underscores in parameter
                           // names, so hyphens have to go. The names must still differ from each
                           // other afterwards.
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace quorlith
