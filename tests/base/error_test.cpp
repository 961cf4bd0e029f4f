/*
 * Pins down what callers can observe of an Error: its kind, message, chain of causes and debug
 * text. The tests build errors from the records of several modules, either directly or through
 * helpers such as load_model_error and invalid_query_error, and compare exact strings. Message and
 * chain are separate views: message() gives the error's own text, while cause_messages() lists
 * what lies beneath it, outermost first. A change to the wording, to the numbering of the kinds or
 * to how causes are linked therefore shows up here.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/invalid_query.h"
#include "base/uuid.h"
#include "core/infer/infer_error.h"
#include "core/voice_model_error.h"
#include "engine/song/song_error.h"
#include "engine/talk/talk_error.h"
#include "engine/talk/talk_query_validation.h"
#include "engine/talk/user_dict/user_dict_error.h"
#include "numerics/sampling_rate.h"
#include "open_jtalk/open_jtalk_error.h"

namespace quorlith {
namespace {

// The parse result is dereferenced unchecked during static initialization, so this text must stay
// well-formed. The same text is spelled out in the expected messages below.
const Uuid kUuid = *Uuid::parse("0123abcd-0000-4000-8000-00000000beef");

TEST(Error, KindsAndMessages) {
  // The text "boom" appears in none of the expected messages: a record that holds a cause does not
  // repeat it in its own message.
  const Cause boom = make_cause("boom");
  DeviceAvailabilities report;
  // This cause ends in a newline, yet the expected report has a single line break after "no
  // driver", so the report must not add a second one.
  report[GpuSpec::Cuda] = {DeviceAvailability::Kind::Err, make_cause("no driver\n"), nullptr};
  report[GpuSpec::Dml] = {DeviceAvailability::Kind::NotSupportedByThisLib, nullptr, nullptr};

  // Each row pairs an error with its exact kind and text. The load_model contexts get a kind each
  // although they share one message prefix. The path with the byte \xff shows that invalid UTF-8
  // is replaced by U+FFFD (EF BF BD) in messages. The flag of PriorityOutOfBounds decides whether
  // the word validation prefix precedes the text.
  const struct {
    Error error;
    ErrorKind kind;
    std::string message;
  } cases[] = {
      {errors::NotLoadedOpenjtalkDict{}, ErrorKind::NotLoadedOpenjtalkDict,
       "OpenJTalkの辞書が読み込まれていません"},
      {errors::GpuSupport{report}, ErrorKind::GpuSupport,
       "GPU機能をサポートすることができません:\n* CUDA (device_id=0): no driver\n"
       "* DirectML (device_id=0): この`quorlith_core`のビルドでは利用できません\n"},
      {errors::InitInferenceRuntime{"ONNX Runtime", boom}, ErrorKind::InitInferenceRuntime,
       "ONNX Runtimeのロードまたは初期化ができませんでした"},
      {load_model_error("m.zip", load_model::OpenZipFile{}), ErrorKind::OpenZipFile,
       "`m.zip`の読み込みに失敗しました: ZIPファイルとして開くことができませんでした"},
      {load_model_error("m.zip", load_model::ReadZipEntry{"a.onnx"}), ErrorKind::ReadZipEntry,
       "`m.zip`の読み込みに失敗しました: `a.onnx`を読み取れませんでした"},
      {load_model_error("m.zip", load_model::InvalidModelFormat{}), ErrorKind::InvalidModelFormat,
       "`m.zip`の読み込みに失敗しました: モデルの形式が不正です"},
      {load_model_error("m.zip", load_model::ModelAlreadyLoaded{{kUuid}}),
       ErrorKind::ModelAlreadyLoaded,
       "`m.zip`の読み込みに失敗しました: モデル`0123abcd-0000-4000-8000-00000000beef`"
       "は既に読み込まれています"},
      {load_model_error("m\xff.zip", load_model::StyleAlreadyLoaded{{7}}),
       ErrorKind::StyleAlreadyLoaded,
       "`m\xEF\xBF\xBD.zip`の読み込みに失敗しました: スタイル`7`は既に読み込まれています"},
      {load_model_error("m.zip", load_model::InvalidModelData{}), ErrorKind::InvalidModelData,
       "`m.zip`の読み込みに失敗しました: モデルデータを読むことができませんでした"},
      {errors::GetSupportedDevices{boom}, ErrorKind::GetSupportedDevices,
       "サポートされているデバイス情報取得中にエラーが発生しました"},
      {errors::StyleNotFound{{3}, {StyleType::Talk, StyleType::StreamingTalk}},
       ErrorKind::StyleNotFound,
       "`3` ([talk, streaming_talk])に対するスタイルが見つかりませんでした。"
       "音声モデルが読み込まれていないか、読み込みが解除されています"},
      {errors::ModelNotFound{{kUuid}}, ErrorKind::ModelNotFound,
       "`0123abcd-0000-4000-8000-00000000beef`に対する音声モデルが見つかりませんでした。"
       "読み込まれていないか、読み込みが既に解除されています"},
      {errors::RunModel{nullptr, boom}, ErrorKind::RunModel,
       "正常に推論することができませんでした"},
      {errors::RunModel{"N", boom}, ErrorKind::RunModel,
       "正常に推論することができませんでした。NOTE: N"},
      {errors::AnalyzeText{"テキスト", boom}, ErrorKind::AnalyzeText,
       "入力テキストの解析に失敗しました"},
      {errors::ParseKana{KanaParseError("x")}, ErrorKind::ParseKana,
       "入力テキストをAquesTalk風記法としてパースすることに失敗しました: x"},
      {errors::LoadUserDict{boom}, ErrorKind::LoadUserDict, "ユーザー辞書を読み込めませんでした"},
      {errors::SaveUserDict{boom}, ErrorKind::SaveUserDict, "ユーザー辞書を書き込めませんでした"},
      {errors::WordNotFound{kUuid}, ErrorKind::WordNotFound,
       "ユーザー辞書に単語が見つかりませんでした: 0123abcd-0000-4000-8000-00000000beef"},
      {errors::UseUserDict{boom}, ErrorKind::UseUserDict,
       "OpenJTalkのユーザー辞書の設定に失敗しました"},
      {errors::InvalidWord{invalid_word::PriorityOutOfBounds{false, "11"}}, ErrorKind::InvalidWord,
       "優先度は0以上10以下である必要があります: 11"},
      {errors::InvalidWord{invalid_word::PriorityOutOfBounds{true, "11"}}, ErrorKind::InvalidWord,
       "ユーザー辞書の単語のバリデーションに失敗しました: "
       "優先度は0以上10以下である必要があります: 11"},
      {errors::InvalidWord{invalid_word::InvalidAccentType{5, 3}}, ErrorKind::InvalidWord,
       "ユーザー辞書の単語のバリデーションに失敗しました: "
       "誤ったアクセント型です(..=3の範囲から外れています): 5"},
      {errors::InvalidWord{invalid_word::PriorityIsNotInteger{
           "a\"b", int_parse_error(IntParseErrorKind::InvalidDigit)}},
       ErrorKind::InvalidWord, "整数ではありません: \"a\\\"b\""},
      {invalid_query_error(InvalidQueryError("AudioQuery", std::nullopt, std::nullopt)),
       ErrorKind::InvalidQuery, "不正なAudioQueryです"},
      {errors::IncompatibleQueries{}, ErrorKind::IncompatibleQueries,
       "不正な楽譜とFrameAudioQueryの組み合わせです。異なる音素ID列です"},
  };
  for (const auto& c : cases) {
    // The expected message labels the row, since a bare kind mismatch would not tell which case
    // failed.
    EXPECT_EQ(c.error.kind(), c.kind) << c.message;
    EXPECT_EQ(c.error.message(), c.message);
  }
  // The numeric values of the kinds are fixed as well: inserting or reordering enumerators ahead
  // of these three would change 4, 8 or 21 and fail here.
  EXPECT_EQ(static_cast<int>(load_model_error("m", load_model::ReadZipEntry{"a"}).kind()), 4);
  EXPECT_EQ(static_cast<int>(load_model_error("m", load_model::InvalidModelData{}).kind()), 8);
  EXPECT_EQ(static_cast<int>(Error(errors::IncompatibleQueries{}).kind()), 21);
}

TEST(Error, CauseChains) {
  const Cause inner = make_cause("inner");
  // The second argument is the next link, so walking from here gives "outer" and then "inner".
  const Cause outer = make_cause("outer", inner);
  // The expected lists leave out the error's own message. An empty list means that the record ends
  // the chain, as for a load error built without a cause or a priority that is merely out of
  // bounds.
  const struct {
    Error error;
    std::vector<std::string> causes;
  } cases[] = {
      // Wrappers whose cause is the wrapped object itself.
      {errors::AnalyzeText{"t", outer}, {"outer", "inner"}},
      {errors::UseUserDict{outer}, {"outer", "inner"}},
      // LoadModel and InvalidQuery records are not links of their own.
      {load_model_error("m.zip", load_model::InvalidModelFormat{}, outer), {"outer", "inner"}},
      {load_model_error("m.zip", load_model::OpenZipFile{}), {}},
      {errors::InvalidWord{
           invalid_word::PriorityIsNotInteger{"", int_parse_error(IntParseErrorKind::Empty)}},
       {"cannot parse integer from empty string"}},
      {errors::InvalidWord{invalid_word::PriorityOutOfBounds{false, "11"}}, {}},
      {errors::ParseKana{KanaParseError("x")}, {}},
      {SamplingRate::make(48001).error(), {"0より大きい24000の倍数でなければなりません"}},
  };
  // The debug text labels the failing row, because rows with an empty list would otherwise look
  // alike.
  for (const auto& c : cases) EXPECT_EQ(cause_messages(c.error), c.causes) << c.error.debug();
  // 48001 is 2 * 24000 + 1, so it fails the multiple-of-24000 rule. The message names the value,
  // and the rule itself is left to the cause checked above.
  EXPECT_EQ(SamplingRate::make(48001).error().message(), "不正なサンプリングレートです: 48001");
}

TEST(Error, AccentBeyondMorasChain) {
  AudioQuery query;
  Mora mora;
  mora.text = "ア";
  mora.vowel = MoraTail(MoraTailKind::a);
  // An accent equal to the number of moras is still valid: one mora with accent 1 passes, while
  // the same mora with accent 2 is one too far.
  AccentPhrase ok_phrase{{mora}, 1, std::nullopt, false};
  AccentPhrase bad_phrase{{mora}, 2, std::nullopt, false};
  // The faulty phrase comes third so that the expected path `accent_phrases[2]` proves both that
  // the index counts from zero and that checking goes on past valid phrases.
  query.accent_phrases = {ok_phrase, ok_phrase, bad_phrase};
  const Result<std::vector<ValidatedAccentPhrase>> checked = validate_query_phrases(query);
  // An ASSERT is needed here, since the lines below read error(), which calls for a failed result.
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().kind(), ErrorKind::InvalidQuery);
  EXPECT_EQ(checked.error().message(), "不正なAudioQueryです");
  // The chain narrows from the phrase in the query to the accent rule. The message about the whole
  // AudioQuery is absent because it belongs to the error itself.
  EXPECT_EQ(cause_messages(checked.error()),
            (std::vector<std::string>{"`accent_phrases[2]`が不正です", "不正なアクセント句です",
                                      "`moras`と`accent`が不正です", "不正な組み合わせです",
                                      "アクセント位置はモーラ数を超過してはいけません"}));
}

TEST(Error, InvalidAsSupersetIsNotALinkOfItsOwn) {
  // The nested error is built without a source of its own, so the chain must end with its message.
  auto phoneme_error = std::make_shared<const InvalidQueryError>("音素", "\"x\"", std::nullopt);
  const Error error = invalid_query_error(
      InvalidQueryError("子音", "\"x\"", invalid_query::InvalidAsSuperset{phoneme_error}));
  EXPECT_EQ(error.message(), "不正な子音です: \"x\"");
  // The superset's own message stands in its place; the phoneme error has no cause.
  EXPECT_EQ(cause_messages(error), std::vector<std::string>{"不正な音素です: \"x\""});
}

TEST(Error, DebugTexts) {
  EXPECT_EQ(Error(errors::NotLoadedOpenjtalkDict{}).debug(), "Error(NotLoadedOpenjtalkDict)");
  // Zero is rejected with the same source as a non-multiple, although 0 is divisible by 24000: the
  // rate must also be greater than zero.
  EXPECT_EQ(SamplingRate::make(0).error().debug(),
            "Error(InvalidQuery(InvalidQueryError { what: \"サンプリングレート\", value: Some(0), "
            "source: Some(IsNotMultipleOfBaseSamplingRate) }))");
  // No cause was passed, so the source prints as None. The context prints its field by name,
  // unlike the bare name of a record without fields.
  EXPECT_EQ(load_model_error("m.zip", load_model::ReadZipEntry{"a.onnx"}).debug(),
            "Error(LoadModel(LoadModelError { path: \"m.zip\", context: ReadZipEntry { filename: "
            "\"a.onnx\" }, source: None }))");
}

}  // namespace
}  // namespace quorlith
