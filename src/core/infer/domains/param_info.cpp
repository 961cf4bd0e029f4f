/*
 * Compares a session's parameters with the expected ones and, on a mismatch, prints both full
 * lists into the cause. Parameters are paired by position, so the same names in another order
 * fail.
 */
#include "core/infer/domains/param_info.h"

namespace quorlith {
namespace {

std::string param_text(const ParamInfo& param) {
  std::string text =
      param.name + ": " + (param.dt == TensorElementType::Float32 ? "float" : "int64_t");
  // An unknown rank prints "[]...", while rank 0 prints no brackets, which keeps the two apart.
  if (!param.ndim) {
    text += "[]...";
  } else {
    for (std::size_t i = 0; i < *param.ndim; ++i) text += "[]";
  }
  return text;
}

bool matches(const ParamInfo& expected, const ParamInfo& actual) {
  return expected.name == actual.name && expected.dt == actual.dt &&
         (!expected.ndim || expected.ndim == actual.ndim);
}

}  // namespace

std::string signature_text(const std::vector<ParamInfo>& params) {
  std::string text;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i != 0) text += ", ";
    text += param_text(params[i]);
  }
  return text;
}

CauseOr<void> check_session_signature(const std::vector<ParamInfo>& expected,
                                      const std::vector<ParamInfo>& actual) {
  bool ok = expected.size() == actual.size();
  // Equal sizes are established first, which keeps actual[i] in range.
  for (std::size_t i = 0; ok && i < expected.size(); ++i) ok = matches(expected[i], actual[i]);
  if (ok) return {};
  return make_cause("expected {" + signature_text(expected) + "}, got {" + signature_text(actual) +
                    "}");
}

}  // namespace quorlith
