/*
 * Words the errors of loading and looking up voice models in two forms: message() gives Japanese
 * prose, debug() a field-by-field rendering of the error. A load failure keeps its reason in a
 * variant, and that one value decides the error kind, the end of the message and the context shown
 * in the debug text. load_model_error builds such an error from a path, a reason and an optional
 * cause.
 */
#include "core/voice_model_error.h"

#include <string>

#include "base/debug_text.h"
#include "base/ids_debug.h"
#include "base/overloaded.h"

namespace quorlith {
namespace {

// Visits the variant with one handler per alternative, so an alternative added without a handler
// does not compile. The handlers spell out std::string because std::visit needs the same return
// type from each, and some return plain literals.
std::string context_message(const LoadModelErrorKind& context) {
  return std::visit(Overloaded{
                        [](const load_model::OpenZipFile&) -> std::string {
                          return "ZIPファイルとして開くことができませんでした";
                        },
                        [](const load_model::ReadZipEntry& e) -> std::string {
                          // The name can come from the manifest inside the archive, so it is
                          // escaped before it enters the message.
                          return "`" + escape_unprintable(e.filename) + "`を読み取れませんでした";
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

std::string debug_text(const LoadModelErrorKind& context) {
  return std::visit(
      Overloaded{
          [](const load_model::OpenZipFile&) -> std::string { return "OpenZipFile"; },
          [](const load_model::ReadZipEntry& e) -> std::string {
            return "ReadZipEntry { filename: " + debug_quote(e.filename) + " }";
          },
          [](const load_model::InvalidModelFormat&) -> std::string { return "InvalidModelFormat"; },
          [](const load_model::ModelAlreadyLoaded& e) -> std::string {
            return "ModelAlreadyLoaded { id: " + debug_text(e.id) + " }";
          },
          [](const load_model::StyleAlreadyLoaded& e) -> std::string {
            return "StyleAlreadyLoaded { id: " + debug_text(e.id) + " }";
          },
          [](const load_model::InvalidModelData&) -> std::string { return "InvalidModelData"; },
      },
      context);
}

// Keeps the given order; an empty list gives an empty string, which StyleNotFound::message shows
// as `[]`.
std::string style_types_message(const std::vector<StyleType>& types) {
  std::string out;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) out += ", ";
    out += style_type_text(types[i]);
  }
  return out;
}

}  // namespace

namespace errors {

ErrorKind LoadModel::kind() const {
  // The enumerators from OpenZipFile on must follow the order of the variant's alternatives:
  // StyleAlreadyLoaded has index 4 and becomes OpenZipFile + 4. Reordering one of the two lists
  // alone would report wrong kinds.
  return static_cast<ErrorKind>(static_cast<std::size_t>(ErrorKind::OpenZipFile) +
                                error.context.index());
}

std::string LoadModel::message() const {
  return "`" + utf8_lossy(error.path) +
         "`の読み込みに失敗しました: " + context_message(error.context);
}

std::string LoadModel::debug() const {
  // The cause is optional, so it is passed on as a raw pointer that may be null.
  return "LoadModel(LoadModelError { path: " + debug_quote(error.path) +
         ", context: " + debug_text(error.context) +
         ", source: " + debug_option_ptr(error.source.get()) + " })";
}

std::string StyleNotFound::message() const {
  return "`" + std::to_string(style_id.value) + "` ([" + style_types_message(style_types) +
         "])に対するスタイルが見つかりませんでした。音声モデルが読み込まれていないか、読み込みが"
         "解除されています";
}

std::string StyleNotFound::debug() const {
  return "StyleNotFound { style_id: " + debug_text(style_id) +
         ", style_types: " + debug_set(style_types) + " }";
}

std::string ModelNotFound::message() const {
  return "`" + model_id.value.to_string() +
         "`に対する音声モデルが見つかりませんでした。読み込まれていないか、読み込みが既に解除さ"
         "れています";
}

std::string ModelNotFound::debug() const {
  return "ModelNotFound { model_id: " + debug_text(model_id) + " }";
}

}  // namespace errors

Error load_model_error(std::string path, LoadModelErrorKind context, Cause source) {
  // The inner braces fill LoadModelError by position, so the arguments must keep the order of its
  // members.
  return errors::LoadModel{{std::move(path), std::move(context), std::move(source)}};
}

}  // namespace quorlith
