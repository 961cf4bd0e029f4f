// The blocking Synthesizer: its class, closing and the context manager, and the two
// members whose frames are their own; the others are shared (synthesizer_members.h).

#include <memory>
#include <optional>
#include <utility>

#include "asyncs/flavour.h"
#include "python/blocking/call_frame.h"
#include "python/blocking/classes.h"
#include "python/method_table.h"
#include "python/synthesis_stream_members.h"
#include "python/synthesizer_members.h"

namespace quorlith::python::blocking {
namespace {

using Members = SynthesizerMembers<Frame>;

PyObject* close_cell(PyObject* self) {
  std::shared_ptr<SynthesizerCell>* cell = Members::self_cell(self);
  if (cell == nullptr) return nullptr;
  std::shared_ptr<SynthesizerCell> held = *cell;
  held->close_blocking(ClosingWait::WithoutGil);
  return none_to_python();
}

PyObject* close_member(PyObject* self) {
  return close_cell(self);
}

// The cell read, let go at once; `self` again.
PyObject* enter_member(PyObject* self) {
  std::shared_ptr<SynthesizerCell>* cell = Members::self_cell(self);
  if (cell == nullptr || !(*cell)->read()) return nullptr;
  return PyRef::borrow(self).release();
}

PyObject* exit_member(PyObject* self, const FastArgs& call) {
  static constexpr Signature kSignature{"__exit__", kSynthesizerClassName, kExitParameters, 3};
  ParsedArguments parsed;
  if (!parsed.parse(kSignature, call)) return nullptr;
  return close_cell(self);
}

}  // namespace

// The synthesizer's read first, then the model's; the load runs on this thread under both.
PyObject* Frame::load_voice_model(PyObject* self, const FastArgs& call) {
  ParsedArguments parsed;
  if (!parsed.parse(member_signature<LoadVoiceModel>(kFlavour), call)) return nullptr;
  std::shared_ptr<SynthesizerCell>* cell = Members::self_cell(self);
  if (cell == nullptr) return nullptr;
  LoadVoiceModel::Request request;
  if (!LoadVoiceModel::convert<Frame>(parsed.values(), &request)) return nullptr;
  std::optional<Result<void>> loaded;
  {
    auto read = (*cell)->read();
    if (!read) return nullptr;
    auto file = request.model->read();
    if (!file) return nullptr;
    loaded.emplace((**read).synthesizer.load_voice_model(***file, request.on_existing));
  }
  return none_or_raise(*loaded);
}

// The range is checked before the synthesizer is looked at. The stream keeps the shared
// part, not the cell: a close started from here on is not held up by the precomputation;
// a live stream then holds a read of the cell for this thread.
PyObject* Frame::streaming_synthesis(PyObject* self, const FastArgs& call) {
  ParsedArguments parsed;
  if (!parsed.parse(member_signature<StreamingSynthesis>(kFlavour), call)) return nullptr;
  std::shared_ptr<SynthesizerCell>* cell = Members::self_cell(self);
  if (cell == nullptr) return nullptr;
  std::shared_ptr<SynthesizerCell> held = *cell;
  StreamingSynthesis::Request request;
  if (!StreamingSynthesis::convert(parsed.values(), &request) ||
      !StreamingSynthesis::check_range(request)) {
    return nullptr;
  }
  auto shared = under_read(*held, [](const SynthesizerCore& core) {
    return std::shared_ptr<const SynthesizerShared>(core.synthesizer.shared());
  });
  if (!shared) return nullptr;
  Result<SynthesisStream<Execution>> stream =
      StreamingSynthesis::run<Execution>(std::move(*shared), std::move(request));
  if (!stream) return raise_error(stream.error());
  return SynthesisStreamMembers<Frame>::make(std::move(*stream), held->try_hold());
}

PyTypeObject* synthesizer_type() {
  return synthesizer_class<Frame>({
      method<close_member>("close", "close($self)\n--\n\n"),
      method<enter_member>("__enter__", "__enter__($self)\n--\n\n"),
      method<exit_member>("__exit__", "__exit__($self, exc_type, exc_value, traceback)\n--\n\n"),
  });
}

}  // namespace quorlith::python::blocking
