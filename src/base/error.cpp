/*
 * Supplies the plain link of a cause chain and the walk along such chains. Each link shares
 * ownership of the next, and cause_messages follows source() until it meets null, so a chain must
 * never loop back.
 */
#include "base/error.h"

#include <string>

#include "base/debug_text.h"

namespace quorlith {
namespace {

class PlainCause final : public ErrorSource {
 public:
  PlainCause(std::string message, Cause source, std::string debug)
      : message_(std::move(message)), debug_(std::move(debug)), source_(std::move(source)) {}
  std::string message() const override { return message_; }
  // Empty stands for "not given", so a link cannot have an empty debug text.
  std::string debug() const override { return debug_.empty() ? debug_quote(message_) : debug_; }
  // The pointer is borrowed and stays valid while this link is alive.
  const ErrorSource* source() const override { return source_.get(); }

 private:
  std::string message_;
  std::string debug_;
  Cause source_;
};

}  // namespace

Cause make_cause(std::string message, Cause source, std::string debug) {
  return std::make_shared<PlainCause>(std::move(message), std::move(source), std::move(debug));
}

void internal_error(const char* message) {
  throw InternalError(message);
}

std::string debug_text(const Cause& cause) {
  return cause ? cause->debug() : "_";
}

std::string Error::debug() const {
  return "Error(" + payload_->debug() + ")";
}

// The nearest cause comes first; an error without a cause gives an empty vector.
std::vector<std::string> cause_messages(const ErrorSource& error) {
  std::vector<std::string> out;
  for (const ErrorSource* link = error.source(); link != nullptr; link = link->source()) {
    out.push_back(link->message());
  }
  return out;
}

}  // namespace quorlith
