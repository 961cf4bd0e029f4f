// The debug texts of every error kind and of the error records nested in them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "base/invalid_query.h"
#include "base/uuid.h"
#include "core/infer/infer_error.h"
#include "core/voice_model_error.h"
#include "engine/song/song_error.h"
#include "engine/talk/talk_error.h"
#include "engine/talk/user_dict/user_dict_error.h"
#include "open_jtalk/open_jtalk_error.h"

namespace quorlith {
namespace {

// Dereferenced unchecked, so the literal must stay a valid UUID. The expected texts below spell it
// out again and have to change with it.
const Uuid kModel = *Uuid::parse("a2b8f9c0-1d2e-4f30-8a4b-5c6d7e8f9012");

// Builds one level of a nested query error: `what` names the object, `fields` the part of it at
// fault, and `inner` the reason. Calls are nested from the outside in, so the outermost call gives
// the start of the printed text. The value is left out, which prints as "value: None".
InvalidQueryError fields_error(const char* what, const char* fields, InvalidQueryError inner) {
  return InvalidQueryError(
      what, std::nullopt,
      invalid_query::InvalidFields{fields, std::make_shared<const InvalidQueryError>(inner)});
}

// One row of the table: an error and the whole text it must print. The name only labels a failure,
// so two rows may cover the same kind, as "RunModel" and "RunModel (note)" do.
struct Case {
  const char* name;
  Error error;
  std::string debug;
};

// Builds the table anew on each call. Rows with the same kind differ in what is optional or nested
// in them, such as a source that is present or absent, so that both the Some(...) and the None
// form are covered. A new error kind needs a row of its own here, as nothing in the test derives
// the list from the error type.
std::vector<Case> cases() {
  // Without a debug text of its own, a cause prints as its quoted message: "boom" with the quotes.
  // Several rows share this one cause.
  const Cause cause = make_cause("boom");
  // The third argument is the cause's debug text. It replaces the message and is inserted
  // verbatim, so the InitInferenceRuntime row ends in Os { code: 2 } without quotes and without
  // "boom".
  const Cause cause_with_debug = make_cause("boom", nullptr, "Os { code: 2 }");
  DeviceAvailabilities report;
  // An entry holds the kind, the cause and the runtime's name, each printed where the kind has a
  // use for it. The line feed in the message checks that nested texts are escaped: it must come
  // out as a backslash and an n, not as a line break.
  report[GpuSpec::Cuda] = {DeviceAvailability::Kind::Err, make_cause("no cuda\n"), nullptr};
  report[GpuSpec::Dml] = {DeviceAvailability::Kind::NotSupportedByThisLib, nullptr, nullptr};
  DeviceAvailabilities runtime_report;
  runtime_report[GpuSpec::Cuda] = {DeviceAvailability::Kind::Ok, nullptr, nullptr};
  // This kind carries the runtime's name instead of a cause, and prints it as a quoted argument.
  runtime_report[GpuSpec::Dml] = {
      DeviceAvailability::Kind::NotSupportedByCurrentLoadedInferenceRuntime, nullptr,
      "ONNX Runtime"};
  // A source without data of its own is wrapped in Repr explicitly, whereas fields_error passes
  // its InvalidFields directly.
  const InvalidQueryError partially(
      "組み合わせ", std::nullopt, InvalidQueryErrorSource::Repr(invalid_query::PartiallyPresent{}));

  // Expected texts are mostly raw strings, so a backslash in them is a real character of the
  // output: the path C:\m.zip must print with two. The order of initialisers need not be the
  // printed order: InvalidPronunciation takes the reason first and the word "abc" second, but
  // prints "abc" first. Texts standing for numbers print bare, as with actual: 11, while the
  // unparsable "x" is quoted. The value of a query error is already rendered text, which is why
  // the sampling rate prints as Some(48001) and the consonant, passed with its own quotes, as
  // Some("x").
  return {
      {"NotLoadedOpenjtalkDict", errors::NotLoadedOpenjtalkDict{}, "Error(NotLoadedOpenjtalkDict)"},
      {"GpuSupport", errors::GpuSupport{report},
       R"(Error(GpuSupport(DeviceAvailabilities({Cuda: Err("no cuda\n"), Dml: NotSupportedByThisLib}))))"},
      {"GpuSupport (runtime)", errors::GpuSupport{runtime_report},
       R"(Error(GpuSupport(DeviceAvailabilities({Cuda: Ok, Dml: NotSupportedByCurrentLoadedInferenceRuntime("ONNX Runtime")}))))"},
      {"InitInferenceRuntime", errors::InitInferenceRuntime{"ONNX Runtime", cause_with_debug},
       R"(Error(InitInferenceRuntime { runtime_display_name: "ONNX Runtime", source: Os { code: 2 } }))"},
      {"OpenZipFile", load_model_error("m.zip", load_model::OpenZipFile{}, cause),
       R"(Error(LoadModel(LoadModelError { path: "m.zip", context: OpenZipFile, source: Some("boom") })))"},
      {"ReadZipEntry", load_model_error("m.zip", load_model::ReadZipEntry{"a.onnx"}),
       R"(Error(LoadModel(LoadModelError { path: "m.zip", context: ReadZipEntry { filename: "a.onnx" }, source: None })))"},
      {"InvalidModelFormat", load_model_error("C:\\m.zip", load_model::InvalidModelFormat{}),
       R"(Error(LoadModel(LoadModelError { path: "C:\\m.zip", context: InvalidModelFormat, source: None })))"},
      {"ModelAlreadyLoaded",
       load_model_error("m.zip", load_model::ModelAlreadyLoaded{VoiceModelId{kModel}}),
       R"(Error(LoadModel(LoadModelError { path: "m.zip", context: ModelAlreadyLoaded { id: VoiceModelId(a2b8f9c0-1d2e-4f30-8a4b-5c6d7e8f9012) }, source: None })))"},
      {"StyleAlreadyLoaded", load_model_error("m.zip", load_model::StyleAlreadyLoaded{StyleId{3}}),
       R"(Error(LoadModel(LoadModelError { path: "m.zip", context: StyleAlreadyLoaded { id: StyleId(3) }, source: None })))"},
      {"InvalidModelData", load_model_error("m.zip", load_model::InvalidModelData{}, cause),
       R"(Error(LoadModel(LoadModelError { path: "m.zip", context: InvalidModelData, source: Some("boom") })))"},
      {"GetSupportedDevices", errors::GetSupportedDevices{cause},
       R"(Error(GetSupportedDevices("boom")))"},
      {"StyleNotFound",
       errors::StyleNotFound{StyleId{7}, {StyleType::Talk, StyleType::StreamingTalk}},
       "Error(StyleNotFound { style_id: StyleId(7), style_types: {Talk, StreamingTalk} })"},
      {"ModelNotFound", errors::ModelNotFound{VoiceModelId{kModel}},
       "Error(ModelNotFound { model_id: VoiceModelId(a2b8f9c0-1d2e-4f30-8a4b-5c6d7e8f9012) })"},
      {"RunModel", errors::RunModel{nullptr, cause},
       R"(Error(RunModel { note: None, source: "boom" }))"},
      {"RunModel (note)", errors::RunModel{"出力が空", cause},
       R"(Error(RunModel { note: Some("出力が空"), source: "boom" }))"},
      {"AnalyzeText",
       errors::AnalyzeText{"こん\"にちは",
                           std::make_shared<FullContextLabelError>(
                               FullContextLabelError::Kind::OpenJtalk, "",
                               std::make_shared<OpenjtalkFunctionError>("text2mecab", 2))},
       R"(Error(AnalyzeText { text: "こん\"にちは", source: FullContextLabelError { context: OpenJtalk, source: Some(OpenjtalkFunctionError { function: "text2mecab", source: Some(Range) }) } }))"},
      {"ParseKana", errors::ParseKana{KanaParseError("不明な文字: x")},
       R"(Error(ParseKana(KanaParseError("不明な文字: x"))))"},
      {"LoadUserDict", errors::LoadUserDict{cause}, R"(Error(LoadUserDict("boom")))"},
      {"SaveUserDict", errors::SaveUserDict{cause}, R"(Error(SaveUserDict("boom")))"},
      {"WordNotFound", errors::WordNotFound{kModel},
       "Error(WordNotFound(a2b8f9c0-1d2e-4f30-8a4b-5c6d7e8f9012))"},
      {"UseUserDict",
       errors::UseUserDict{
           std::make_shared<DictLoadError>(DictLoadError::unsuccessful("JPCommon_refresh"))},
       R"(Error(UseUserDict(Unsuccessful { function: "JPCommon_refresh" })))"},
      {"InvalidWord (pronunciation)",
       errors::InvalidWord{invalid_word::InvalidPronunciation{"カタカナ以外の文字", "abc"}},
       R"(Error(InvalidWord(InvalidPronunciation("abc", "カタカナ以外の文字"))))"},
      {"InvalidWord (out of bounds)",
       errors::InvalidWord{invalid_word::PriorityOutOfBounds{true, "11"}},
       "Error(InvalidWord(PriorityOutOfBounds { is_validation_of_whole_word: true, actual: 11 }))"},
      {"InvalidWord (not integer)",
       errors::InvalidWord{invalid_word::PriorityIsNotInteger{
           "x", int_parse_error(IntParseErrorKind::InvalidDigit)}},
       R"(Error(InvalidWord(PriorityIsNotInteger { actual: "x", source: ParseIntError { kind: InvalidDigit } })))"},
      {"InvalidWord (accent type)", errors::InvalidWord{invalid_word::InvalidAccentType{5, 3}},
       "Error(InvalidWord(InvalidAccentType(5, ..=3)))"},
      {"InvalidQuery",
       invalid_query_error(fields_error(
           "AudioQuery", "`accent_phrases[2]`",
           fields_error(
               "アクセント句", "`moras`と`accent`",
               InvalidQueryError("組み合わせ", std::nullopt,
                                 InvalidQueryErrorSource::Repr(invalid_query::TooLargeAccent{}))))),
       R"(Error(InvalidQuery(InvalidQueryError { what: "AudioQuery", value: None, source: Some(InvalidFields { fields: "`accent_phrases[2]`", source: InvalidQueryError { what: "アクセント句", value: None, source: Some(InvalidFields { fields: "`moras`と`accent`", source: InvalidQueryError { what: "組み合わせ", value: None, source: Some(TooLargeAccent) } }) } }) })))"},
      {"InvalidQuery (value, superset)",
       invalid_query_error(InvalidQueryError(
           "子音", "\"x\"",
           invalid_query::InvalidAsSuperset{
               std::make_shared<const InvalidQueryError>("音素", "\"x\"", std::nullopt)})),
       R"(Error(InvalidQuery(InvalidQueryError { what: "子音", value: Some("x"), source: Some(InvalidAsSuperset(InvalidQueryError { what: "音素", value: Some("x"), source: None })) })))"},
      {"InvalidQuery (sampling rate)",
       invalid_query_error(InvalidQueryError(
           "サンプリングレート", "48001",
           InvalidQueryErrorSource::Repr(invalid_query::IsNotMultipleOfBaseSamplingRate{}))),
       R"(Error(InvalidQuery(InvalidQueryError { what: "サンプリングレート", value: Some(48001), source: Some(IsNotMultipleOfBaseSamplingRate) })))"},
      {"InvalidQuery (not integer)",
       invalid_query_error(
           InvalidQueryError("ノート", std::nullopt,
                             invalid_query::NotInteger{
                                 make_cause("invalid type", nullptr, "Error(\"invalid type\")")})),
       R"(Error(InvalidQuery(InvalidQueryError { what: "ノート", value: None, source: Some(NotInteger(Error("invalid type"))) })))"},
      {"InvalidQuery (partially)", invalid_query_error(partially),
       R"(Error(InvalidQuery(InvalidQueryError { what: "組み合わせ", value: None, source: Some(PartiallyPresent) })))"},
      {"IncompatibleQueries", errors::IncompatibleQueries{},
       "Error(IncompatibleQueries(IncompatibleQueriesError))"},
  };
}

TEST(ErrorDebugText, EveryKind) {
  // The vector returned by cases() lives until the loop ends, because the range-for binds it to a
  // reference; c stays valid throughout.
  for (const Case& c : cases()) {
    EXPECT_EQ(c.error.debug(), c.debug) << c.name;
  }
}

// Checks the sources that carry no data on their own, outside any InvalidQueryError; each must
// print as its bare name, without braces or parentheses. Sources that nest another error or a
// cause are covered by the rows of cases().
TEST(ErrorDebugText, SourceKindsByName) {
  using Repr = InvalidQueryErrorSource::Repr;
  const struct {
    Repr repr;
    const char* debug;
  } sources[] = {
      {invalid_query::PartiallyPresent{}, "PartiallyPresent"},
      {invalid_query::IsNotConsonant{}, "IsNotConsonant"},
      {invalid_query::IsConsonant{}, "IsConsonant"},
      {invalid_query::MustContainSil{}, "MustContainSil"},
      {invalid_query::TooLargeAccent{}, "TooLargeAccent"},
      {invalid_query::IsNotMultipleOfBaseSamplingRate{}, "IsNotMultipleOfBaseSamplingRate"},
      {invalid_query::UnnecessaryKeyForPau{}, "UnnecessaryKeyForPau"},
      {invalid_query::MissingKeyForNonPau{}, "MissingKeyForNonPau"},
      {invalid_query::OutOfRangeKeyValue{}, "OutOfRangeKeyValue"},
      {invalid_query::InitialNoteMustBePau{}, "InitialNoteMustBePau"},
  };
  for (const auto& s : sources) {
    // The alternative is wrapped first, as debug() is called on InvalidQueryErrorSource and not on
    // the alternative itself.
    EXPECT_EQ(InvalidQueryErrorSource(s.repr).debug(), s.debug);
  }
}

TEST(ErrorDebugText, TextAnalysisCauses) {
  // With no cause given, the source prints as None; the AnalyzeText row of cases() covers the
  // nested form, with Some(...).
  EXPECT_EQ(FullContextLabelError(FullContextLabelError::Kind::LabelParse).debug(),
            "FullContextLabelError { context: LabelParse, source: None }");
  // The second argument is the detail text, which this kind prints quoted in parentheses after its
  // name; LabelParse above and TooLongMora below print the name alone.
  EXPECT_EQ(FullContextLabelError(FullContextLabelError::Kind::InvalidConsonant, "xy").debug(),
            R"(FullContextLabelError { context: InvalidConsonant("xy"), source: None })");
  EXPECT_EQ(FullContextLabelError(FullContextLabelError::Kind::TooLongMora).debug(),
            "FullContextLabelError { context: TooLongMora, source: None }");
  EXPECT_EQ(OpenjtalkFunctionError("Mecab_analysis").debug(),
            R"(OpenjtalkFunctionError { function: "Mecab_analysis", source: None })");
  // The optional second argument is a result code, printed by name: 1 gives InvalidArgument here,
  // and 2 gives Range in the AnalyzeText row. Left out, as in the check above, it gives None.
  EXPECT_EQ(OpenjtalkFunctionError("text2mecab", 1).debug(),
            R"(OpenjtalkFunctionError { function: "text2mecab", source: Some(InvalidArgument) })");
  // The explicit length of 3 keeps the NUL inside the file name; built from the bare literal, the
  // string would end after "a". In the expected raw string, \0 is a backslash and a zero, the
  // escaped form.
  EXPECT_EQ(DictLoadError::nul(std::string("a\0b", 3)).debug(), R"(Nul { filename: "a\0b" })");
}

}  // namespace
}  // namespace quorlith
