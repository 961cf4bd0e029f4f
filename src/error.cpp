/*
 * Turns error values into readable messages, mostly Japanese, into debug texts that spell out
 * variants and fields, and into cause chains. Error and InvalidQueryErrorSource each hold a
 * variant, and std::visit picks the text of the active alternative, with the helpers in the
 * unnamed namespace rendering nested parts. A message mostly covers its own level only;
 * cause_messages gathers the deeper ones by following source() until it is null. Message, debug
 * text and source of an alternative therefore have to be kept in step.
 */
#include "error.h"

#include <string>
#include <type_traits>

#include "debug_text.h"

namespace quorlith {
namespace {

// Prefix of the user dictionary word checks.
constexpr const char* kInvalidWordPrefix = "ユーザー辞書の単語のバリデーションに失敗しました";

// Merges several lambdas into one callable, so std::visit selects the handler by the alternative's
// type. An alternative without a matching handler fails to compile, which is why a new one must be
// added to the visits below; only Error::source has a catch-all.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Lets Overloaded{...} deduce its base types from the lambdas, whose types cannot be written out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// A cause built from ready-made strings. It is created through make_cause and can be chained to a
// further cause.
class PlainCause final : public ErrorSource {
 public:
  PlainCause(std::string message, Cause source, std::string debug)
      : message_(std::move(message)), debug_(std::move(debug)), source_(std::move(source)) {}
  std::string message() const override { return message_; }
  // An empty debug text means none was given, and the quoted message takes its place.
  std::string debug() const override { return debug_.empty() ? debug_quote(message_) : debug_; }
  const ErrorSource* source() const override { return source_.get(); }

 private:
  std::string message_;
  std::string debug_;
  // Keeps the next link alive, as source() hands out only a borrowed pointer. Null ends the chain.
  Cause source_;
};

// The cause for text that is not an integer. Whatever kind is not Empty reads as an invalid digit,
// so a further kind would need its own branch in both texts.
class IntParseError final : public ErrorSource {
 public:
  explicit IntParseError(IntParseErrorKind kind) : kind_(kind) {}
  std::string message() const override {
    return kind_ == IntParseErrorKind::Empty ? "cannot parse integer from empty string"
                                             : "invalid digit found in string";
  }
  std::string debug() const override {
    return kind_ == IntParseErrorKind::Empty ? "ParseIntError { kind: Empty }"
                                             : "ParseIntError { kind: InvalidDigit }";
  }

 private:
  IntParseErrorKind kind_;
};

// For fields where a cause is expected: a null one prints "_" instead of being dereferenced.
std::string cause_debug(const Cause& cause) {
  return cause ? cause->debug() : "_";
}
// For fields where a cause may be absent: null prints "None", and a present one is wrapped in
// "Some(...)".
std::string optional_cause_debug(const Cause& cause) {
  return cause ? "Some(" + cause->debug() + ")" : "None";
}

std::string style_id_debug(StyleId id) {
  return "StyleId(" + std::to_string(id.value) + ")";
}
std::string model_id_debug(const VoiceModelId& id) {
  return "VoiceModelId(" + id.value.to_string() + ")";
}

// Gives only the reason of a failed load. Error::message puts the model's path and a colon in
// front, so these texts must read well after that.
std::string load_model_context_message(const LoadModelErrorKind& context) {
  return std::visit(Overloaded{
                        [](const load_model::OpenZipFile&) -> std::string {
                          return "ZIPファイルとして開くことができませんでした";
                        },
                        [](const load_model::ReadZipEntry& e) -> std::string {
                          return "`" + e.filename + "`を読み取れませんでした";
                        },
                        [](const load_model::InvalidModelFormat&) -> std::string {
                          return "モデルの形式が不正です";
                        },
                        [](const load_model::ModelAlreadyLoaded& e) -> std::string {
                          return "モデル`" + e.id.value.to_string() + "`は既に読み込まれています";
                        },
                        [](const load_model::StyleAlreadyLoaded& e) -> std::string {
                          return "スタイル`" + std::to_string(e.id.value) +
                                 "`は既に読み込まれています";
                        },
                        [](const load_model::InvalidModelData&) -> std::string {
                          return "モデルデータを読むことができませんでした";
                        },
                    },
                    context);
}

// Debug counterpart of load_model_context_message: alternatives without printed data give their
// bare name, the others list their field in braces.
std::string load_model_context_debug(const LoadModelErrorKind& context) {
  return std::visit(
      Overloaded{
          [](const load_model::OpenZipFile&) -> std::string { return "OpenZipFile"; },
          [](const load_model::ReadZipEntry& e) -> std::string {
            return "ReadZipEntry { filename: " + debug_quote(e.filename) + " }";
          },
          [](const load_model::InvalidModelFormat&) -> std::string { return "InvalidModelFormat"; },
          [](const load_model::ModelAlreadyLoaded& e) -> std::string {
            return "ModelAlreadyLoaded { id: " + model_id_debug(e.id) + " }";
          },
          [](const load_model::StyleAlreadyLoaded& e) -> std::string {
            return "StyleAlreadyLoaded { id: " + style_id_debug(e.id) + " }";
          },
          [](const load_model::InvalidModelData&) -> std::string { return "InvalidModelData"; },
      },
      context);
}

// Three of the four kinds can start with the common prefix; a priority that is not an integer
// never does, and one out of bounds does so only when its flag is set.
std::string invalid_word_message(const InvalidWordErrorKind& kind) {
  // A std::string rather than the raw pointer, because two C strings cannot be joined with +. It
  // also makes the lambdas below return std::string, and std::visit needs one common return type.
  const std::string prefix = kInvalidWordPrefix;
  return std::visit(Overloaded{
                        [&](const invalid_word::InvalidPronunciation& e) {
                          return prefix + ": 無効な発音です(" + e.reason +
                                 "): " + debug_quote(e.pronunciation);
                        },
                        [&](const invalid_word::PriorityOutOfBounds& e) {
                          // The prefix appears only when the priority was checked as part of a
                          // whole word. With actual "11" and the flag unset, the text is just
                          // "優先度は0以上10以下である必要があります: 11".
                          return (e.is_validation_of_whole_word ? prefix + ": " : std::string()) +
                                 "優先度は0以上10以下である必要があります: " + e.actual;
                        },
                        [&](const invalid_word::PriorityIsNotInteger& e) {
                          return "整数ではありません: " + debug_quote(e.actual);
                        },
                        [&](const invalid_word::InvalidAccentType& e) {
                          // The bound is inclusive: accent type 5 with bound 3 ends in
                          // "(..=3の範囲から外れています): 5".
                          return prefix + ": 誤ったアクセント型です(..=" + std::to_string(e.bound) +
                                 "の範囲から外れています): " + std::to_string(e.accent_type);
                        },
                    },
                    kind);
}

std::string invalid_word_debug(const InvalidWordErrorKind& kind) {
  return std::visit(Overloaded{
                        [](const invalid_word::InvalidPronunciation& e) {
                          // The pronunciation comes first here, while the message puts the reason
                          // first.
                          return "InvalidPronunciation(" + debug_quote(e.pronunciation) + ", " +
                                 debug_quote(e.reason) + ")";
                        },
                        [](const invalid_word::PriorityOutOfBounds& e) {
                          // The actual value is inserted unquoted, like a number; the non-integer
                          // case below quotes it because it can be arbitrary text.
                          return "PriorityOutOfBounds { is_validation_of_whole_word: " +
                                 debug_bool(e.is_validation_of_whole_word) +
                                 ", actual: " + e.actual + " }";
                        },
                        [](const invalid_word::PriorityIsNotInteger& e) {
                          return "PriorityIsNotInteger { actual: " + debug_quote(e.actual) +
                                 ", source: " + cause_debug(e.source) + " }";
                        },
                        [](const invalid_word::InvalidAccentType& e) {
                          return "InvalidAccentType(" + std::to_string(e.accent_type) +
                                 ", ..=" + std::to_string(e.bound) + ")";
                        },
                    },
                    kind);
}

// Joins the type names with ", " in the order given, keeping duplicates. An empty list gives an
// empty text, which shows up as "([])" in the StyleNotFound message.
std::string style_types_message(const std::vector<StyleType>& types) {
  std::string out;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) out += ", ";
    out += style_type_text(types[i]);
  }
  return out;
}

// Same joining as style_types_message, but with debug names and surrounding braces; an empty list
// gives "{}".
std::string style_types_debug(const std::vector<StyleType>& types) {
  std::string out = "{";
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) out += ", ";
    out += style_type_debug(types[i]);
  }
  return out + "}";
}

// Describes one device's check as a nested debug value. A kind outside the four cases leaves the
// switch and prints "_".
std::string availability_debug(const DeviceAvailability& a) {
  switch (a.kind) {
    case DeviceAvailability::Kind::Ok:
      return "Ok";
    case DeviceAvailability::Kind::Err:
      return "Err(" + cause_debug(a.err) + ")";
    case DeviceAvailability::Kind::NotSupportedByThisLib:
      return "NotSupportedByThisLib";
    case DeviceAvailability::Kind::NotSupportedByCurrentLoadedInferenceRuntime:
      // A null runtime name is replaced by an empty string before quoting, so no string is built
      // from a null pointer.
      return std::string("NotSupportedByCurrentLoadedInferenceRuntime(") +
             debug_quote(a.runtime_name ? a.runtime_name : "") + ")";
  }
  return "_";
}

// Strips ASCII whitespace from the end only; leading blanks and the full-width space stay. The
// argument is taken by value, so the caller's string is untouched, and a text of blanks alone
// becomes empty.
std::string trim_end(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\t' || text.back() == '\v' || text.back() == '\f')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

// Builds one link of a cause chain. A null source makes it the last link, and an empty debug text
// falls back to the quoted message.
Cause make_cause(std::string message, Cause source, std::string debug) {
  return std::make_shared<PlainCause>(std::move(message), std::move(source), std::move(debug));
}

Cause int_parse_error(IntParseErrorKind kind) {
  return std::make_shared<IntParseError>(kind);
}

// Throws instead of returning an Error, so it bypasses the Result path. It is meant for broken
// internal assumptions, such as a header of the wrong length in write_wav_header, and code after
// the call does not run.
void internal_error(const char* message) {
  throw InternalError(message);
}

// Writes one "* device: status" entry per item, in the report's order, each closed by a line feed.
// The GpuSupport message therefore ends with a line feed too, and an empty report adds nothing.
std::string device_availabilities_text(const DeviceAvailabilities& report) {
  std::string out;
  for (const auto& [gpu, a] : report) {
    out += "* ";
    out += display_gpu_spec(gpu);
    out += ": ";
    switch (a.kind) {
      case DeviceAvailability::Kind::Ok:
        out += "OK";
        break;
      case DeviceAvailability::Kind::Err:
        // Trimmed because a cause message may end in a line feed, which would leave a blank line
        // in the list. A null cause leaves nothing after the colon.
        out += trim_end(a.err ? a.err->message() : "");
        break;
      case DeviceAvailability::Kind::NotSupportedByThisLib:
        out += "この`quorlith_core`のビルドでは利用できません";
        break;
      case DeviceAvailability::Kind::NotSupportedByCurrentLoadedInferenceRuntime:
        out += std::string(a.runtime_name ? a.runtime_name : "") + "では利用できません";
        break;
    }
    out += '\n';
  }
  return out;
}

// Prints the report as a map of device to status, in the same order as device_availabilities_text.
std::string device_availabilities_debug(const DeviceAvailabilities& report) {
  std::string out = "DeviceAvailabilities({";
  bool first = true;
  for (const auto& [gpu, a] : report) {
    // The loop has no index, so a flag keeps the separator away from the first item.
    if (!first) out += ", ";
    first = false;
    out += debug_gpu_spec(gpu);
    out += ": " + availability_debug(a);
  }
  return out + "})";
}

// ---- InvalidQueryError ------------------------------------------------------

InvalidQueryError::InvalidQueryError(const char* what, std::optional<std::string> value,
                                     std::optional<InvalidQueryErrorSource::Repr> source)
    : what_(what), value_(std::move(value)) {
  // Without a source the pointer stays null, which debug() prints as "None". Holding the source by
  // pointer also lets errors nest, since an InvalidFields source can contain another
  // InvalidQueryError.
  if (source) source_ = std::make_shared<const InvalidQueryErrorSource>(std::move(*source));
}

// The value is appended as given, without quotes, and is left out with its colon when absent. The
// header errors of wav.cpp show both forms: "不正なWAVヘッダです" outside, and "不正な32ビット符号なし整数です: "
// followed by the number inside.
std::string InvalidQueryError::message() const {
  std::string out = std::string("不正な") + what_ + "です";
  if (value_) out += ": " + *value_;
  return out;
}

std::string InvalidQueryError::debug() const {
  // The name is quoted here, but the value goes into "Some(...)" exactly as stored, so whoever
  // creates the error decides on its quoting.
  return std::string("InvalidQueryError { what: ") + debug_quote(what_) +
         ", value: " + (value_ ? "Some(" + *value_ + ")" : std::string("None")) +
         ", source: " + (source_ ? "Some(" + source_->debug() + ")" : std::string("None")) + " }";
}

// Most alternatives have a fixed text. NotInteger and InvalidAsSuperset instead pass on the
// message of what they wrap, so they add no level of their own for the reader.
std::string InvalidQueryErrorSource::message() const {
  return std::visit(
      Overloaded{
          [](const invalid_query::PartiallyPresent&) -> std::string {
            return "この二つの有無は一致していなければなりません";
          },
          [](const invalid_query::IsNotConsonant&) -> std::string { return "子音ではありません"; },
          [](const invalid_query::IsConsonant&) -> std::string { return "子音です"; },
          [](const invalid_query::MustContainSil&) -> std::string {
            return "\"sil\"を含む文字列である必要があります";
          },
          [](const invalid_query::TooLargeAccent&) -> std::string {
            return "アクセント位置はモーラ数を超過してはいけません";
          },
          [](const invalid_query::IsNotMultipleOfBaseSamplingRate&) -> std::string {
            return "0より大きい24000の倍数でなければなりません";
          },
          [](const invalid_query::UnnecessaryKeyForPau&) -> std::string {
            return "lyricが空文字列の場合、keyはnullである必要があります。";
          },
          [](const invalid_query::MissingKeyForNonPau&) -> std::string {
            return "keyがnullの場合、lyricは空文字列である必要があります。";
          },
          [](const invalid_query::OutOfRangeKeyValue&) -> std::string {
            return "0以上127以下である必要があります";
          },
          [](const invalid_query::NotInteger& e) -> std::string {
            // A missing conversion cause gives an empty text rather than a null dereference.
            return e.conversion ? e.conversion->message() : std::string();
          },
          [](const invalid_query::InitialNoteMustBePau&) -> std::string {
            return "notesはpau (lyric=\"\")から始まる必要があります";
          },
          [](const invalid_query::InvalidAsSuperset& e) -> std::string {
            return e.inner ? e.inner->message() : std::string();
          },
          [](const invalid_query::InvalidFields& e) -> std::string {
            // Only the field is named, as in "`data size`が不正です"; why it is invalid is told by the
            // nested error that source() returns.
            return e.fields + "が不正です";
          },
      },
      repr_);
}

// Unlike message(), this shows the wrapping alternatives too, and recurses into nested errors, so
// the whole structure down to the innermost cause ends up in one line.
std::string InvalidQueryErrorSource::debug() const {
  return std::visit(
      Overloaded{
          [](const invalid_query::PartiallyPresent&) -> std::string { return "PartiallyPresent"; },
          [](const invalid_query::IsNotConsonant&) -> std::string { return "IsNotConsonant"; },
          [](const invalid_query::IsConsonant&) -> std::string { return "IsConsonant"; },
          [](const invalid_query::MustContainSil&) -> std::string { return "MustContainSil"; },
          [](const invalid_query::TooLargeAccent&) -> std::string { return "TooLargeAccent"; },
          [](const invalid_query::IsNotMultipleOfBaseSamplingRate&) -> std::string {
            return "IsNotMultipleOfBaseSamplingRate";
          },
          [](const invalid_query::UnnecessaryKeyForPau&) -> std::string {
            return "UnnecessaryKeyForPau";
          },
          [](const invalid_query::MissingKeyForNonPau&) -> std::string {
            return "MissingKeyForNonPau";
          },
          [](const invalid_query::OutOfRangeKeyValue&) -> std::string {
            return "OutOfRangeKeyValue";
          },
          [](const invalid_query::NotInteger& e) -> std::string {
            return "NotInteger(" + cause_debug(e.conversion) + ")";
          },
          [](const invalid_query::InitialNoteMustBePau&) -> std::string {
            return "InitialNoteMustBePau";
          },
          [](const invalid_query::InvalidAsSuperset& e) -> std::string {
            return "InvalidAsSuperset(" + (e.inner ? e.inner->debug() : std::string("_")) + ")";
          },
          [](const invalid_query::InvalidFields& e) -> std::string {
            return "InvalidFields { fields: " + debug_quote(e.fields) +
                   ", source: " + (e.source ? e.source->debug() : std::string("_")) + " }";
          },
      },
      repr_);
}

// Only the two alternatives that hold a nested query error can lead further down.
const ErrorSource* InvalidQueryErrorSource::source() const {
  if (const auto* fields = std::get_if<invalid_query::InvalidFields>(&repr_)) {
    return fields->source.get();
  }
  if (const auto* superset = std::get_if<invalid_query::InvalidAsSuperset>(&repr_)) {
    // Skips the inner error itself and continues with its source. message() already gives the
    // inner text, so returning the inner error would list the same message twice in
    // cause_messages.
    return superset->inner ? superset->inner->source() : nullptr;
  }
  // NotInteger ends here as well: its conversion text has already been given by message().
  return nullptr;
}

// ---- text analysis causes ---------------------------------------------------

std::string FullContextLabelError::message() const {
  std::string context;
  // The kind selects only the second half of the text; the common first half is added at the end.
  switch (kind_) {
    case Kind::OpenJtalk:
      context = "Open JTalkで解釈することができませんでした";
      break;
    case Kind::LabelParse:
      context = "ラベルパーサーで解釈することができませんでした";
      break;
    case Kind::InvalidConsonant:
      // The phoneme is the only variable part, and it is appended raw; debug() quotes it.
      context = "QUORLITHの`consonant`として不正、もしくは未知の音素が発生しました: " + phoneme_;
      break;
    case Kind::TooLongMora:
      context = "too long mora";
      break;
  }
  return "入力テキストからのフルコンテキストラベル抽出に失敗しました: " + context;
}

std::string FullContextLabelError::debug() const {
  std::string context;
  switch (kind_) {
    case Kind::OpenJtalk:
      context = "OpenJtalk";
      break;
    case Kind::LabelParse:
      context = "LabelParse";
      break;
    case Kind::InvalidConsonant:
      context = "InvalidConsonant(" + debug_quote(phoneme_) + ")";
      break;
    case Kind::TooLongMora:
      context = "TooLongMora";
      break;
  }
  // The source is optional here, hence "None" instead of the "_" used for causes that are
  // expected.
  return "FullContextLabelError { context: " + context +
         ", source: " + optional_cause_debug(source_) + " }";
}

// Code 2 alone is the range error; all other codes are reported as an invalid argument, here and
// in debug().
std::string Text2MecabError::message() const {
  return code_ == 2 ? "text2mecab range error" : "text2mecab invalid argument";
}
std::string Text2MecabError::debug() const {
  return code_ == 2 ? "Range" : "InvalidArgument";
}

OpenjtalkFunctionError::OpenjtalkFunctionError(const char* function,
                                               std::optional<int> text2mecab_code)
    : function_(function) {
  // A cause is attached only when a text2mecab code is given. Otherwise source_ stays null and the
  // function name is all the error reports.
  if (text2mecab_code) source_ = std::make_shared<const Text2MecabError>(*text2mecab_code);
}

std::string OpenjtalkFunctionError::message() const {
  return std::string("`") + function_ + "`の実行が失敗しました";
}

std::string OpenjtalkFunctionError::debug() const {
  return std::string("OpenjtalkFunctionError { function: ") + debug_quote(function_) +
         ", source: " + (source_ ? "Some(" + source_->debug() + ")" : std::string("None")) + " }";
}

// The two factories set one member each: the function name here, the file name in nul(). The
// presence of filename_ then tells the two forms apart.
DictLoadError DictLoadError::unsuccessful(const char* function) {
  return {function, std::nullopt};
}
DictLoadError DictLoadError::nul(std::string filename) {
  return {nullptr, std::move(filename)};
}

std::string DictLoadError::message() const {
  // Has to be tested first: in this form function_ is null, and the line below would build a
  // string from a null pointer. debug() relies on the same order.
  if (filename_) return "file name contained a NUL byte: " + debug_quote(*filename_);
  return std::string("`") + function_ + "` failed";
}

std::string DictLoadError::debug() const {
  if (filename_) return "Nul { filename: " + debug_quote(*filename_) + " }";
  return std::string("Unsuccessful { function: ") + debug_quote(function_) + " }";
}

std::string KanaParseError::debug() const {
  return "KanaParseError(" + debug_quote(text_) + ")";
}

// ---- Error ----------------------------------------------------------------

ErrorKind Error::kind() const {
  // The numeric kind is computed from the variant's index, so the order of the alternatives and of
  // the ErrorKind enumerators must stay aligned.
  const std::size_t index = repr_->index();
  // Alternatives 0 to 2 have the same number in both.
  if (index <= 2) return static_cast<ErrorKind>(index);
  if (const auto* load = std::get_if<errors::LoadModel>(repr_.get())) {
    // A load failure is split by its context: the six contexts take kinds 3 to 8, so the context
    // with index 2 gives 5.
    return static_cast<ErrorKind>(3 + load->error.context.index());
  }
  // LoadModel is one alternative but fills six kinds, which shifts the later ones by 5:
  // alternative 4 becomes kind 9. Adding a load context means raising this offset as well.
  return static_cast<ErrorKind>(index + 5);
}

// The text of the outermost level. Alternatives with a separate cause leave it to source(), while
// those without one, such as GpuSupport and ParseKana, have to include their details here.
std::string Error::message() const {
  return std::visit(
      Overloaded{
          [](const errors::NotLoadedOpenjtalkDict&) -> std::string {
            return "OpenJTalkの辞書が読み込まれていません";
          },
          [](const errors::GpuSupport& e) -> std::string {
            // The report starts on its own line, since it is a list with one entry per device.
            return "GPU機能をサポートすることができません:\n" +
                   device_availabilities_text(e.report);
          },
          [](const errors::InitInferenceRuntime& e) -> std::string {
            return std::string(e.runtime_display_name) + "のロードまたは初期化ができませんでした";
          },
          [](const errors::LoadModel& e) -> std::string {
            // The path is converted with utf8_lossy for display, whereas debug() quotes it.
            return "`" + utf8_lossy(e.error.path) +
                   "`の読み込みに失敗しました: " + load_model_context_message(e.error.context);
          },
          [](const errors::GetSupportedDevices&) -> std::string {
            return "サポートされているデバイス情報取得中にエラーが発生しました";
          },
          [](const errors::StyleNotFound& e) -> std::string {
            // Both the ID and the accepted style types are shown, since the lookup depends on the
            // two together.
            return "`" + std::to_string(e.style_id.value) + "` ([" +
                   style_types_message(e.style_types) +
                   "])"
                   "に対するスタイルが見つかりませんでした。音声モデルが読み込まれていないか、読み"
                   "込"
                   "みが解除されています";
          },
          [](const errors::ModelNotFound& e) -> std::string {
            return "`" + e.model_id.value.to_string() +
                   "`に対する音声モデルが見つかりませんでした。読み込まれていないか、読み込みが既に"
                   "解"
                   "除されています";
          },
          [](const errors::RunModel& e) -> std::string {
            std::string out = "正常に推論することができませんでした";
            // The note is an optional C string; null leaves the sentence as it is.
            if (e.note != nullptr) out += std::string("。NOTE: ") + e.note;
            return out;
          },
          [](const errors::AnalyzeText&) -> std::string {
            return "入力テキストの解析に失敗しました";
          },
          [](const errors::ParseKana& e) -> std::string {
            // The parser's text is joined in directly because source() returns null for this
            // alternative, and the detail would otherwise be lost.
            return "入力テキストをAquesTalk風記法としてパースすることに失敗しました: " +
                   e.error.text();
          },
          [](const errors::LoadUserDict&) -> std::string {
            return "ユーザー辞書を読み込めませんでした";
          },
          [](const errors::SaveUserDict&) -> std::string {
            return "ユーザー辞書を書き込めませんでした";
          },
          [](const errors::WordNotFound& e) -> std::string {
            return "ユーザー辞書に単語が見つかりませんでした: " + e.word_id.to_string();
          },
          [](const errors::UseUserDict&) -> std::string {
            return "OpenJTalkのユーザー辞書の設定に失敗しました";
          },
          [](const errors::InvalidWord& e) -> std::string { return invalid_word_message(e.kind); },
          [](const errors::InvalidQuery& e) -> std::string { return e.error.message(); },
          [](const errors::IncompatibleQueries&) -> std::string {
            return "不正な楽譜とFrameAudioQueryの組み合わせです。異なる音素ID列です";
          },
      },
      *repr_);
}

std::string Error::debug() const {
  // Each handler gives the variant's name with its fields, and nested causes are written out
  // through their own debug(). The shared "Error(...)" wrapper is added once at the end.
  const std::string variant =
      std::visit(Overloaded{
                     [](const errors::NotLoadedOpenjtalkDict&) -> std::string {
                       return "NotLoadedOpenjtalkDict";
                     },
                     [](const errors::GpuSupport& e) -> std::string {
                       return "GpuSupport(" + device_availabilities_debug(e.report) + ")";
                     },
                     [](const errors::InitInferenceRuntime& e) -> std::string {
                       return "InitInferenceRuntime { runtime_display_name: " +
                              debug_quote(e.runtime_display_name) +
                              ", source: " + cause_debug(e.source) + " }";
                     },
                     [](const errors::LoadModel& e) -> std::string {
                       return "LoadModel(LoadModelError { path: " + debug_quote(e.error.path) +
                              ", context: " + load_model_context_debug(e.error.context) +
                              ", source: " + optional_cause_debug(e.error.source) + " })";
                     },
                     [](const errors::GetSupportedDevices& e) -> std::string {
                       return "GetSupportedDevices(" + cause_debug(e.source) + ")";
                     },
                     [](const errors::StyleNotFound& e) -> std::string {
                       return "StyleNotFound { style_id: " + style_id_debug(e.style_id) +
                              ", style_types: " + style_types_debug(e.style_types) + " }";
                     },
                     [](const errors::ModelNotFound& e) -> std::string {
                       return "ModelNotFound { model_id: " + model_id_debug(e.model_id) + " }";
                     },
                     [](const errors::RunModel& e) -> std::string {
                       return "RunModel { note: " +
                              (e.note ? "Some(" + debug_quote(e.note) + ")" : std::string("None")) +
                              ", source: " + cause_debug(e.source) + " }";
                     },
                     [](const errors::AnalyzeText& e) -> std::string {
                       return "AnalyzeText { text: " + debug_quote(e.text) +
                              ", source: " + cause_debug(e.source) + " }";
                     },
                     [](const errors::ParseKana& e) -> std::string {
                       return "ParseKana(" + e.error.debug() + ")";
                     },
                     [](const errors::LoadUserDict& e) -> std::string {
                       return "LoadUserDict(" + cause_debug(e.source) + ")";
                     },
                     [](const errors::SaveUserDict& e) -> std::string {
                       return "SaveUserDict(" + cause_debug(e.source) + ")";
                     },
                     [](const errors::WordNotFound& e) -> std::string {
                       return "WordNotFound(" + e.word_id.to_string() + ")";
                     },
                     [](const errors::UseUserDict& e) -> std::string {
                       return "UseUserDict(" + cause_debug(e.source) + ")";
                     },
                     [](const errors::InvalidWord& e) -> std::string {
                       return "InvalidWord(" + invalid_word_debug(e.kind) + ")";
                     },
                     [](const errors::InvalidQuery& e) -> std::string {
                       return "InvalidQuery(" + e.error.debug() + ")";
                     },
                     [](const errors::IncompatibleQueries&) -> std::string {
                       return "IncompatibleQueries(IncompatibleQueriesError)";
                     },
                 },
                 *repr_);
  return "Error(" + variant + ")";
}

// Returns a borrowed pointer into the error, valid only while the error's representation lives.
// The last, generic handler returns null for every alternative not listed, since an exact
// non-template match wins over it. A new alternative with a cause therefore needs its own handler:
// without one it still compiles, but the cause drops out of the chain.
const ErrorSource* Error::source() const {
  return std::visit(
      Overloaded{
          [](const errors::InitInferenceRuntime& e) -> const ErrorSource* {
            return e.source.get();
          },
          [](const errors::GetSupportedDevices& e) -> const ErrorSource* { return e.source.get(); },
          [](const errors::RunModel& e) -> const ErrorSource* { return e.source.get(); },
          [](const errors::AnalyzeText& e) -> const ErrorSource* { return e.source.get(); },
          [](const errors::LoadUserDict& e) -> const ErrorSource* { return e.source.get(); },
          [](const errors::SaveUserDict& e) -> const ErrorSource* { return e.source.get(); },
          [](const errors::UseUserDict& e) -> const ErrorSource* { return e.source.get(); },
          [](const errors::LoadModel& e) -> const ErrorSource* { return e.error.source.get(); },
          [](const errors::InvalidWord& e) -> const ErrorSource* {
            // Of the word errors only the non-integer priority carries a cause, so the others end
            // the chain here.
            const auto* kind = std::get_if<invalid_word::PriorityIsNotInteger>(&e.kind);
            return kind ? kind->source.get() : nullptr;
          },
          [](const errors::InvalidQuery& e) -> const ErrorSource* { return e.error.source(); },
          [](const auto&) -> const ErrorSource* { return nullptr; },
      },
      *repr_);
}

// Collects the messages below the given error, outermost first; the error's own message is not
// included. An error whose source is cause A, itself made with source B, gives the messages of A
// and B, and one without a source gives an empty list.
std::vector<std::string> cause_messages(const ErrorSource& error) {
  std::vector<std::string> out;
  // The links are borrowed from the error, which has to stay alive during the walk; the returned
  // strings are independent of it.
  for (const ErrorSource* link = error.source(); link != nullptr; link = link->source()) {
    out.push_back(link->message());
  }
  return out;
}

}  // namespace quorlith
