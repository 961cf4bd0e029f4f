// Operation signatures: their texts, the check of a built session against them,
// and what the run and output conversion report for outputs other than declared.

#include <gtest/gtest.h>

#include "core/infer/domains/inference_domain_map.h"
#include "core/infer/operation_io.h"
#include "core/infer/session_builder.h"
#include "core/status/status.h"
#include "support/infer_support.h"

namespace quorlith {
namespace {

TEST(SignatureTest, Texts) {
  // Each dimension adds one "[]" after the element type: rank 0 gives "int64_t", rank 2 gives
  // "float[][]". An unknown rank is written "[]...", and an empty list gives an empty text.
  EXPECT_EQ(signature_text(operation_signature<TalkDomain>(TalkOperation::PredictDuration).inputs),
            "phoneme_list: int64_t[], speaker_id: int64_t[]");
  EXPECT_EQ(signature_text({{0, "length", TensorElementType::Int64}}), "length: int64_t");
  EXPECT_EQ(signature_text({{2, "f0", TensorElementType::Float32}}), "f0: float[][]");
  EXPECT_EQ(signature_text({{std::nullopt, "x", TensorElementType::Float32}}), "x: float[]...");
  EXPECT_EQ(signature_text({}), "");
}

TEST(SignatureTest, CheckComparesNamesTypesAndRanks) {
  const std::vector<ParamInfo> expected{{1, "wave", TensorElementType::Float32}};
  EXPECT_TRUE(check_session_signature(expected, expected));
  // The message prints both lists in full instead of pointing at the parameter that differs, so a
  // renamed one shows up as "wave" against "wav".
  auto renamed = check_session_signature(expected, {{1, "wav", TensorElementType::Float32}});
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error()->message(), "expected {wave: float[]}, got {wav: float[]}");
  // The name matches in this check and the next, so rank and element type are each shown to cause
  // a refusal alone. A missing parameter is refused too.
  EXPECT_FALSE(check_session_signature(expected, {{2, "wave", TensorElementType::Float32}}));
  EXPECT_FALSE(check_session_signature(expected, {{1, "wave", TensorElementType::Int64}}));
  EXPECT_FALSE(check_session_signature(expected, {}));
  // An expected description without a rank accepts any rank.
  EXPECT_TRUE(check_session_signature({{std::nullopt, "wave", TensorElementType::Float32}},
                                      {{3, "wave", TensorElementType::Float32}}));
}

TEST(SignatureTest, StyleTypesServed) {
  EXPECT_EQ(TalkDomain::kAcceptedStyleTypes.to_vector(), std::vector{StyleType::Talk});
  EXPECT_EQ(StreamingTalkDomain::kAcceptedStyleTypes.to_vector(),
            std::vector{StyleType::StreamingTalk});
  // A Sing style is accepted by two domains: the teacher that predicts and the one that decodes
  // frames. The talk domain refuses it.
  EXPECT_TRUE(style_type_set_contains(SingingTeacherDomain::kAcceptedStyleTypes, StyleType::Sing));
  EXPECT_TRUE(style_type_set_contains(FrameDecodeDomain::kAcceptedStyleTypes, StyleType::Sing));
  EXPECT_FALSE(style_type_set_contains(TalkDomain::kAcceptedStyleTypes, StyleType::Sing));
  // The vector keeps a fixed order, SingingTeacher before Sing, and the comparison depends on it.
  EXPECT_EQ(SingingTeacherDomain::kAcceptedStyleTypes.to_vector(),
            (std::vector{StyleType::SingingTeacher, StyleType::Sing}));
  // Index 0 is this domain's sole operation, so 1 is already out of range and throws instead of
  // yielding an invalid enumerator.
  EXPECT_EQ(operation_from_index<FrameDecodeDomain>(0), FrameDecodeOperation::SfDecode);
  EXPECT_THROW(operation_from_index<FrameDecodeDomain>(1), InternalError);
}

// Each broken fixture against the operation it imitates: where the build (or its
// signature reading) fails, or what the check says.
TEST(SignatureTest, BrokenModels) {
  // build_session uses the runtime loaded in this process, so it has to be there before the first
  // fixture is built.
  testing::runtime();
  const auto& duration = operation_signature<TalkDomain>(TalkOperation::PredictDuration);
  const auto& intonation = operation_signature<TalkDomain>(TalkOperation::PredictIntonation);
  const auto& decode = operation_signature<TalkDomain>(TalkOperation::Decode);
  // The seven inputs after `length`, the same on both sides of the message. The fixture differs in
  // the rank of `length` alone.
  const std::string intonation_tail =
      "vowel_phoneme_list: int64_t[], consonant_phoneme_list: int64_t[], start_accent_list: "
      "int64_t[], end_accent_list: int64_t[], start_accent_phrase_list: int64_t[], "
      "end_accent_phrase_list: int64_t[], speaker_id: int64_t[]";
  const std::string tensor_only =
      ". currently `ONNX_TYPE_TENSOR` and `ONNX_TYPE_SPARSETENSOR` is supported";
  struct Case {
    std::string model;
    const OperationSignature* expected;
    std::string message;
  };
  // Two kinds of failure appear here. An element type or value type that cannot be represented,
  // such as int32 or a sequence, already fails the build. Supported types that differ from the
  // declaration, such as an int64 output, build and are then caught by the signature check with
  // "expected {...}, got {...}".
  const std::vector<Case> cases = {
      {"predict_duration_wrong_case", &duration,
       "expected {phoneme_list: int64_t[], speaker_id: int64_t[]}, got {Phoneme_list: int64_t[], "
       "speaker_id: int64_t[]}"},
      {"predict_duration_extra_input", &duration,
       "expected {phoneme_list: int64_t[], speaker_id: int64_t[]}, got {phoneme_list: int64_t[], "
       "speaker_id: int64_t[], extra: int64_t[]}"},
      {"predict_intonation_length_rank1", &intonation,
       "expected {length: int64_t, " + intonation_tail + "}, got {length: int64_t[], " +
           intonation_tail + "}"},
      {"predict_duration_int32_input", &duration,
       "unsupported input datatype `ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32` for `phoneme_list`"},
      {"predict_duration_sequence_input", &duration,
       "unexpected input value type for `phoneme_list`" + tensor_only},
      {"predict_duration_two_outputs", &duration,
       "expected {phoneme_length: float[]}, got {phoneme_length: float[], extra_output: float[]}"},
      {"predict_duration_int32_output", &duration,
       "unsupported output datatype `ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32` for `phoneme_length`"},
      {"predict_duration_sequence_output", &duration,
       "unexpected output value type for `phoneme_length`" + tensor_only},
      {"predict_duration_int64_output", &duration,
       "expected {phoneme_length: float[]}, got {phoneme_length: int64_t[]}"},
      {"decode_wrong_output_name", &decode, "expected {wave: float[]}, got {wav: float[]}"},
      {"decode_int64_output", &decode, "expected {wave: float[]}, got {wave: int64_t[]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    auto built = build_session(testing::model_bytes(c.model), 0, DeviceSpec::cpu());
    // Stays empty when the build and both checks pass. Each expected message has text, so a
    // fixture that is wrongly accepted fails the comparison below.
    std::string message;
    // The first failure wins: the build, then the inputs, then the outputs. An output mismatch is
    // thus reported after the inputs have matched.
    if (!built) {
      message = built.error()->message();
    } else if (auto in = check_session_signature(c.expected->inputs, built->inputs); !in) {
      message = in.error()->message();
    } else if (auto out = check_session_signature(c.expected->outputs, built->outputs); !out) {
      message = out.error()->message();
    }
    EXPECT_EQ(message, c.message);
  }
}

// The last session of a domain fails its check: the load fails as invalid model
// data naming the file, and nothing is recorded.
TEST(SignatureTest, RegistryRefusesAModelWhoseLastSessionMismatches) {
  Status status(testing::runtime(), make_session_options(1, DeviceSpec::cpu()));
  VoiceModelBytes bytes;
  // Here the decode model is the one with the wrong output name.
  bytes.talk = testing::talk_bytes(nullptr, "decode_wrong_output_name");
  auto inserted = status.insert_loaded_model(
      testing::header(testing::model_id(9), {testing::character("u", {testing::style(1)})},
                      "broken.qlm"),
      bytes, OnExistingVoiceModelId::Error);
  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.error().kind(), ErrorKind::InvalidModelData);
  // The outer message names the file and the kind of failure; the mismatch itself follows as its
  // cause.
  EXPECT_EQ(testing::messages(inserted.error()),
            (std::vector<std::string>{"`broken.qlm`の読み込みに失敗しました: "
                                      "モデルデータを読むことができませんでした",
                                      "expected {wave: float[]}, got {wav: float[]}"}));
  // Both lookups are checked, by model and by style, because a partial insert could leave one of
  // them behind.
  EXPECT_FALSE(status.is_loaded_model(testing::model_id(9)));
  EXPECT_FALSE(status.ids_for<TalkDomain>(StyleId{1}));
}

TEST(OutputConversionTest, ReportsWhatTheRunYields) {
  testing::runtime();
  // Runs a model without holding it to the declared signature, so outputs of the wrong type or
  // number get as far as the run or the conversion. The input names have to match those of the
  // model, and the inputs are moved into the run.
  auto run_raw = [](const std::string& model) {
    NamedInputs inputs;
    EXPECT_TRUE(inputs.push("phoneme_list", ArrayI64::vector({1, 2})));
    EXPECT_TRUE(inputs.push("speaker_id", ArrayI64::vector({0})));
    return run_blocking({testing::raw_session_cell(model), std::move(inputs)});
  };
  // An int32 tensor has no representation among the outputs, so the run itself fails and there is
  // nothing to convert.
  auto int32 = run_raw("predict_duration_int32_output");
  ASSERT_FALSE(int32);
  EXPECT_EQ(int32.error()->message(), "unexpected output tensor element data type");

  auto sequence = run_raw("predict_duration_sequence_output");
  ASSERT_FALSE(sequence);
  // The line break and the run of spaces are part of the message and are compared exactly.
  EXPECT_EQ(sequence.error()->message(),
            "unexpected output. currently `ONNX_TYPE_TENSOR` and `ONNX_TYPE_SPARSETENSOR`\n"
            "                     is supported");

  // The run does not mind an additional output: it returns both tensors, and the count is checked
  // by the conversion. An empty list is refused by the same check, as 0 instead of 1.
  auto two = run_raw("predict_duration_two_outputs");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  auto converted = convert_predict_duration_output(std::move(*two));
  ASSERT_FALSE(converted);
  EXPECT_EQ(converted.error()->message(), "expected 1 tensor(s), got 2");
  EXPECT_EQ(convert_predict_duration_output({}).error()->message(), "expected 1 tensor(s), got 0");

  // int64 is a type the run can return, so this mismatch surfaces one step later than the int32
  // one, in the conversion.
  auto int64 = run_raw("predict_duration_int64_output");
  ASSERT_TRUE(int64);
  EXPECT_EQ(convert_predict_duration_output(std::move(*int64)).error()->message(),
            "wrong datatype");

  // A shape of (1, 4) holds four samples just as (4) would, but the conversion does not flatten
  // it: the number of dimensions has to be 1.
  std::vector<OutputTensor> two_dimensional;
  two_dimensional.emplace_back(ArrayF32({1, 4}, {0, 0, 0, 0}));
  auto shape = convert_decode_output(std::move(two_dimensional));
  ASSERT_FALSE(shape);
  EXPECT_EQ(shape.error()->message(), "incompatible shapes: expected 1 dimension(s), got (1, 4)");
}

}  // namespace
}  // namespace quorlith
