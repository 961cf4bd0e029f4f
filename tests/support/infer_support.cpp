/*
 * Turns fixture names into model bytes, sessions and metadata for inference tests, and runs a
 * session in a chosen flavour. model_bytes() is the common source: raw_session_cell() feeds its
 * bytes straight to the ONNX Runtime C API, while the domain builders collect one model per
 * operation. A runtime, fixture or session that cannot be loaded is thrown as std::runtime_error,
 * whereas run_in() hands back the run's own result.
 */
#include "infer_support.h"

#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "core/infer/runtimes/onnxruntime.h"
#include "core/infer/runtimes/ort_status.h"
#include "core/infer/session_builder.h"
#include "support/paths.h"

namespace quorlith::testing {

const Onnxruntime& runtime() {
  auto rt = load_runtime_once(onnxruntime_path());
  if (!rt) throw std::runtime_error("could not load the runtime: " + rt.error().message());
  return **rt;
}

std::string onnx_fixture(const std::string& name) {
  return fixture_dir() + "/onnx/" + name + ".onnx";
}

ModelBytes model_bytes(const std::string& name, ModelFormat format) {
  std::ifstream in(onnx_fixture(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. The stream buffer iterators copy each byte as it is, whitespace included.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  return {format, std::move(bytes)};
}

SharedSessionCell raw_session_cell(const std::string& name, std::uint16_t threads) {
  // Called for its effect: the runtime is loaded before ort_api() and ort_env() are used, and a
  // failed load throws here.
  runtime();
  const ort::Api& api = ort_api();
  ModelBytes model = model_bytes(name);
  auto options = create_session_options();
  if (!options) throw std::runtime_error("session options");
  if (auto c = ort_check(api.SetIntraOpNumThreads(options->get(), threads)); !c) {
    throw std::runtime_error("threads");
  }
  OrtSession* raw = nullptr;
  if (auto c = ort_check(api.CreateSessionFromArray(ort_env(), model.bytes.data(),
                                                    model.bytes.size(), options->get(), &raw));
      !c) {
    throw std::runtime_error("session: " + c.error()->message());
  }
  // From here the session has an owner, so an exception while the names are collected does not
  // leak it. raw stays usable as a plain handle.
  SessionPtr session(raw);
  std::size_t count = 0;
  (void)ort_check(api.SessionGetOutputCount(raw, &count));
  std::vector<std::string> names;
  OrtAllocator* allocator = nullptr;
  (void)ort_check(api.GetAllocatorWithDefaultOptions(&allocator));
  for (std::size_t i = 0; i < count; ++i) {
    char* name_ptr = nullptr;
    (void)ort_check(api.SessionGetOutputName(raw, i, allocator, &name_ptr));
    // The name is copied into a string first, because its buffer goes back to the allocator on the
    // next line.
    names.emplace_back(name_ptr);
    (void)ort_check(api.AllocatorFree(allocator, name_ptr));
  }
  return std::make_shared<SessionCell>(std::move(session), std::move(names));
}

// Places names[i] at operation index i, so callers must list the names in the operation order of
// their domain. A list that is too short still compiles: the remaining names are empty, and
// model_bytes() then throws unless a fixture named just ".onnx" exists.
template <class D>
static DomainModelBytes<D> domain_bytes(const std::array<std::string, D::kOperationCount>& names,
                                        SharedStyleIdToInnerVoiceId map) {
  DomainModelBytes<D> bytes;
  for (std::size_t i = 0; i < D::kOperationCount; ++i) bytes.models[i] = model_bytes(names[i]);
  // A null map is replaced by an empty one, so the result always holds a map that can be
  // dereferenced.
  bytes.style_id_to_inner_voice_id =
      map ? std::move(map) : std::make_shared<const StyleIdToInnerVoiceId>();
  return bytes;
}

// The third name is a parameter, so a test can swap the decode model while both predictors stay
// the same.
DomainModelBytes<TalkDomain> talk_bytes(SharedStyleIdToInnerVoiceId map,
                                        const std::string& decode) {
  return domain_bytes<TalkDomain>({"predict_duration", "predict_intonation", decode},
                                  std::move(map));
}
DomainModelBytes<StreamingTalkDomain> streaming_talk_bytes(SharedStyleIdToInnerVoiceId map) {
  return domain_bytes<StreamingTalkDomain>({"predict_duration", "predict_intonation",
                                            "generate_full_intermediate", "render_audio_segment"},
                                           std::move(map));
}
DomainModelBytes<SingingTeacherDomain> singing_teacher_bytes(SharedStyleIdToInnerVoiceId map) {
  return domain_bytes<SingingTeacherDomain>(
      {"predict_sing_consonant_length", "predict_sing_f0", "predict_sing_volume"}, std::move(map));
}
DomainModelBytes<FrameDecodeDomain> frame_decode_bytes(SharedStyleIdToInnerVoiceId map) {
  return domain_bytes<FrameDecodeDomain>({"sf_decode"}, std::move(map));
}

StyleMeta style(std::uint32_t id, StyleType type, std::optional<std::uint32_t> order,
                std::string name) {
  return {StyleId{id}, std::move(name), type, order};
}

CharacterMeta character(std::string speaker_uuid, std::vector<StyleMeta> styles, std::string name,
                        std::optional<std::uint32_t> order, std::string version) {
  return {std::move(name), std::move(styles), {std::move(version)}, std::move(speaker_uuid), order};
}

SharedLoadedModelHeader header(VoiceModelId id, std::vector<CharacterMeta> metas,
                               std::string path) {
  return std::make_shared<const LoadedModelHeader>(
      LoadedModelHeader{id, std::move(path), std::move(metas)});
}

// The first fifteen bytes are zero, so model_id(1) and model_id(2) differ in the last byte alone,
// and the same n gives the same bytes again.
VoiceModelId model_id(std::uint8_t n) {
  std::array<std::uint8_t, 16> bytes{};
  bytes[15] = n;
  return VoiceModelId{Uuid(bytes)};
}

const char* flavour_name(Flavour flavour) {
  switch (flavour) {
    case Flavour::Blocking:
      return "blocking";
    case Flavour::Pool:
      return "pool";
    case Flavour::PoolCancellable:
      return "pool-cancellable";
  }
  return "?";
}

// Both pool flavours go through run_async() and differ only in its second argument, which is true
// for PoolCancellable. wait() then makes the call synchronous, so callers can compare the
// flavours' results directly.
RunResult run_in(Flavour flavour, SharedSessionCell cell, NamedInputs inputs) {
  RunRequest request{std::move(cell), std::move(inputs)};
  if (flavour == Flavour::Blocking) return run_blocking(std::move(request));
  return run_async(std::move(request), flavour == Flavour::PoolCancellable).wait();
}

// Follows source() until it gives null. An error with two causes beneath it yields three strings,
// copied so that they outlive the error.
std::vector<std::string> messages(const ErrorSource& error) {
  std::vector<std::string> all{error.message()};
  for (const ErrorSource* link = error.source(); link != nullptr; link = link->source()) {
    all.push_back(link->message());
  }
  return all;
}

}  // namespace quorlith::testing
