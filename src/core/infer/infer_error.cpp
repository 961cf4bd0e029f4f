/*
 * Turns the inference errors into text, with message() giving the Japanese wording and debug() a
 * structural form, and builds RunModel errors for the run code. Where an error has a source, only
 * debug() shows it. Notes and display names are held as bare pointers, so their text must outlive
 * the error.
 */
#include "core/infer/infer_error.h"

#include <string>
#include <utility>

#include "base/debug_text.h"

namespace quorlith::errors {

std::string GpuSupport::message() const {
  return "GPU機能をサポートすることができません:\n" + device_availabilities_text(report);
}
std::string GpuSupport::debug() const {
  return "GpuSupport(" + debug_text(report) + ")";
}

std::string InitInferenceRuntime::message() const {
  return std::string(runtime_display_name) + "のロードまたは初期化ができませんでした";
}
std::string InitInferenceRuntime::debug() const {
  return "InitInferenceRuntime { runtime_display_name: " + debug_quote(runtime_display_name) +
         ", source: " + debug_text(source) + " }";
}

std::string GetSupportedDevices::message() const {
  return "サポートされているデバイス情報取得中にエラーが発生しました";
}
std::string GetSupportedDevices::debug() const {
  return "GetSupportedDevices(" + debug_text(source) + ")";
}

std::string RunModel::message() const {
  std::string out = "正常に推論することができませんでした";
  // A null note adds nothing; building a string from it would be undefined.
  if (note != nullptr) out += std::string("。NOTE: ") + note;
  return out;
}
std::string RunModel::debug() const {
  return "RunModel { note: " + (note ? "Some(" + debug_quote(note) + ")" : std::string("None")) +
         ", source: " + debug_text(source) + " }";
}

}  // namespace quorlith::errors

namespace quorlith {

Error run_model_error(Cause source, const char* note) {
  return errors::RunModel{note, std::move(source)};
}

Error with_run_model_note(Error error, const char* note) {
  const auto* run_model = error.as<errors::RunModel>();
  if (run_model == nullptr || note == nullptr) return error;
  // The source is kept, but a note already in the error is replaced.
  return errors::RunModel{note, run_model->source};
}

}  // namespace quorlith
