#include "core/manifest_domains.h"

namespace quorlith {
namespace {

constexpr std::string_view kTalkOperations[] = {"predict_duration", "predict_intonation", "decode"};
constexpr std::string_view kTalkDebug[] = {"PredictDuration", "PredictIntonation", "Decode"};
constexpr std::string_view kStreamingTalkOperations[] = {
    "predict_duration", "predict_intonation", "generate_full_intermediate", "render_audio_segment"};
constexpr std::string_view kStreamingTalkDebug[] = {
    "PredictDuration", "PredictIntonation", "GenerateFullIntermediate", "RenderAudioSegment"};
constexpr std::string_view kSingingTeacherOperations[] = {"predict_sing_consonant_length",
                                                          "predict_sing_f0", "predict_sing_volume"};
constexpr std::string_view kSingingTeacherDebug[] = {"PredictSingConsonantLength", "PredictSingF0",
                                                     "PredictSingVolume"};
constexpr std::string_view kFrameDecodeOperations[] = {"sf_decode"};
constexpr std::string_view kFrameDecodeDebug[] = {"SfDecode"};

constexpr StyleType kTalkStyles[] = {StyleType::Talk};
constexpr StyleType kStreamingTalkStyles[] = {StyleType::StreamingTalk};
constexpr StyleType kSingingTeacherStyles[] = {StyleType::SingingTeacher, StyleType::Sing};
constexpr StyleType kFrameDecodeStyles[] = {StyleType::FrameDecode, StyleType::Sing};

constexpr DomainInfo kDomains[kDomainCount] = {
    {"talk", "TalkDomain", kTalkOperations, kTalkDebug,
     "one of `predict_duration`, `predict_intonation`, `decode`", kTalkStyles},
    {"streaming_talk", "StreamingTalkDomain", kStreamingTalkOperations, kStreamingTalkDebug,
     "one of `predict_duration`, `predict_intonation`, `generate_full_intermediate`, "
     "`render_audio_segment`",
     kStreamingTalkStyles},
    {"singing_teacher", "SingingTeacherDomain", kSingingTeacherOperations, kSingingTeacherDebug,
     "one of `predict_sing_consonant_length`, `predict_sing_f0`, `predict_sing_volume`",
     kSingingTeacherStyles},
    {"frame_decode", "FrameDecodeDomain", kFrameDecodeOperations, kFrameDecodeDebug, "`sf_decode`",
     kFrameDecodeStyles},
};

}  // namespace

const DomainInfo& domain_info(DomainKind domain) {
  return kDomains[static_cast<std::size_t>(domain)];
}

}  // namespace quorlith
