/*
 * Turns a device report into two texts: a bulleted list with one entry per GPU, and a single-line
 * debug form. Both walk the map in key order and show a missing runtime name as empty text.
 */
#include "core/infer/device_availability.h"

#include <string>

#include "base/debug_text.h"
#include "core/infer/device_debug.h"

namespace quorlith {
namespace {

std::string debug_text(const DeviceAvailability& a) {
  switch (a.kind) {
    case DeviceAvailability::Kind::Ok:
      return "Ok";
    case DeviceAvailability::Kind::Err:
      return "Err(" + debug_text(a.err) + ")";
    case DeviceAvailability::Kind::NotSupportedByThisLib:
      return "NotSupportedByThisLib";
    case DeviceAvailability::Kind::NotSupportedByCurrentLoadedInferenceRuntime:
      return std::string("NotSupportedByCurrentLoadedInferenceRuntime(") +
             debug_quote(a.runtime_name ? a.runtime_name : "") + ")";
  }
  // Reached when kind holds a value outside the enumerators.
  return "_";
}

// Strips trailing ASCII whitespace: "failed \r\n" becomes "failed", and a text of whitespace alone
// becomes empty.
std::string trim_end(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\t' || text.back() == '\v' || text.back() == '\f')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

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
        // The loop adds its own newline, so one at the end of the message would leave a blank
        // line; breaks inside the message stay. A null cause gives empty text.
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

// An empty report gives "DeviceAvailabilities({})", and a lone usable CUDA entry gives
// "DeviceAvailabilities({Cuda: Ok})".
std::string debug_text(const DeviceAvailabilities& report) {
  std::string out = "DeviceAvailabilities({";
  bool first = true;
  for (const auto& [gpu, a] : report) {
    if (!first) out += ", ";
    first = false;
    out += debug_text(gpu);
    out += ": " + debug_text(a);
  }
  return out + "})";
}

}  // namespace quorlith
