#pragma once

// Shared pieces of the inference tests: the real runtime, fixture models, a
// small worker pool, and runs of one operation in each flavour.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/infer/model_bytes.h"
#include "core/infer/session_run.h"
#include "core/metas.h"
#include "core/status/status.h"

namespace quorlith::testing {

// Loads the runtime the bootstrap fetched (once per process).
const Onnxruntime& runtime();
std::string onnx_fixture(const std::string& name);
ModelBytes model_bytes(const std::string& name, ModelFormat format = ModelFormat::Onnx);

// A session of the fixture without any signature check.
SharedSessionCell raw_session_cell(const std::string& name, std::uint16_t threads = 0);

DomainModelBytes<TalkDomain> talk_bytes(SharedStyleIdToInnerVoiceId map = nullptr,
                                        const std::string& decode = "decode");
DomainModelBytes<StreamingTalkDomain> streaming_talk_bytes(
    SharedStyleIdToInnerVoiceId map = nullptr);
DomainModelBytes<SingingTeacherDomain> singing_teacher_bytes(
    SharedStyleIdToInnerVoiceId map = nullptr);
DomainModelBytes<FrameDecodeDomain> frame_decode_bytes(SharedStyleIdToInnerVoiceId map = nullptr);

StyleMeta style(std::uint32_t id, StyleType type = StyleType::Talk,
                std::optional<std::uint32_t> order = std::nullopt, std::string name = "s");
CharacterMeta character(std::string speaker_uuid, std::vector<StyleMeta> styles,
                        std::string name = "c", std::optional<std::uint32_t> order = std::nullopt,
                        std::string version = "0.1.0");
SharedLoadedModelHeader header(VoiceModelId id, std::vector<CharacterMeta> metas,
                               std::string path = "model.qlm");
VoiceModelId model_id(std::uint8_t n);

// Runs `job` on the shared worker pool.
enum class Flavour { Blocking, Pool, PoolCancellable };
const char* flavour_name(Flavour flavour);
RunResult run_in(Flavour flavour, SharedSessionCell cell, NamedInputs inputs);

// The message of each link of an error's cause chain, the error itself first.
std::vector<std::string> messages(const ErrorSource& error);

}  // namespace quorlith::testing
