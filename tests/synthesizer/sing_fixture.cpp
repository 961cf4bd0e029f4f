/*
 * Builds in-memory voice models from ONNX fixture files and loads them into one synthesizer record
 * that callers share. A table of seven models pairs model bytes with style lists, and the first
 * call to shared_record() inserts them in table order under ids 1 to 7. Later calls return that
 * same record, so state kept inside it, such as locked sessions, carries over from one test to the
 * next. The remaining helpers build notes, phonemes and volumes, collect log warnings and flatten
 * error chains, without touching the record.
 */
#include "synthesizer/sing_fixture.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/infer/runtimes/onnxruntime.h"
#include "core/infer/session_options.h"
#include "support/paths.h"
#include "synthesizer/synth_support.h"

namespace quorlith::sing_testing {
namespace {

// Reads the whole file as raw bytes: istreambuf_iterator skips no whitespace and binary mode
// prevents newline translation, either of which would corrupt the model. A file that can't be
// opened throws here, with its name.
ModelBytes fixture(const std::string& name) {
  std::ifstream in(testing::onnx_fixture(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  return {ModelFormat::Onnx, std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                                       std::istreambuf_iterator<char>())};
}

using Inner = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

SharedStyleIdToInnerVoiceId map_of(const Inner& inner) {
  StyleIdToInnerVoiceId map;
  for (const auto& [style, voice] : inner) map.emplace(StyleId{style}, InnerVoiceId{voice});
  return std::make_shared<const StyleIdToInnerVoiceId>(std::move(map));
}

// The three models are told apart by position alone. All have the same type, so swapping two names
// would still compile and load the wrong model into a role.
DomainModelBytes<SingingTeacherDomain> teacher(const char* consonant, const char* f0,
                                               const char* volume, const Inner& inner) {
  return {{fixture(consonant), fixture(f0), fixture(volume)}, map_of(inner)};
}
DomainModelBytes<FrameDecodeDomain> decoder(const char* name, const Inner& inner) {
  return {{fixture(name)}, map_of(inner)};
}

struct Model {
  VoiceModelBytes bytes;
  std::vector<StyleMeta> styles;
};

// Only the last byte varies, so distinct values of n give distinct ids.
VoiceModelId model_id(std::uint8_t n) {
  std::array<std::uint8_t, 16> id{};
  id[15] = n;
  return VoiceModelId{Uuid(id)};
}

SharedLoadedModelHeader header_of(std::uint8_t n, std::vector<StyleMeta> styles) {
  CharacterMeta character{"c" + std::to_string(n),
                          std::move(styles),
                          {"0.1.0"},
                          "uuid-" + std::to_string(n),
                          std::nullopt};
  return std::make_shared<const LoadedModelHeader>(
      LoadedModelHeader{model_id(n), "sing.qlm", {std::move(character)}});
}

StyleMeta style(std::uint32_t id, StyleType type) {
  return {StyleId{id}, "s", type, std::nullopt};
}

// A model's position fixes its id: out[i] is loaded as model i + 1. Append new entries at the end,
// because slow_model_id() relies on out[6] being model 7.
std::vector<Model> models() {
  using namespace styles;
  std::vector<Model> out(7);
  // The inner voice is 100 plus the number in the style's name: 105 for kConsonant5, 97 for
  // kConsonantMinus3.
  out[0].bytes.singing_teacher =
      teacher("sing_consonant_by_speaker", "sing_f0_key", "sing_volume_sum",
              {{kConsonant5, 105},
               {kConsonant12, 112},
               {kConsonantMinus3, 97},
               {kConsonant0, 100},
               {kConsonant3, 103},
               {kConsonant1, 101}});
  out[0].bytes.frame_decode = decoder("sf_decode", {{kArithDecode, 0}});
  for (std::uint32_t s :
       {kConsonant5, kConsonant12, kConsonantMinus3, kConsonant0, kConsonant3, kConsonant1}) {
    out[0].styles.push_back(style(s, StyleType::SingingTeacher));
  }
  out[0].styles.push_back(style(kArithDecode, StyleType::FrameDecode));

  out[1].bytes.singing_teacher =
      teacher("sing_consonant_every_note", "sing_f0_key", "sing_volume_sum", {{kEveryNote5, 105}});
  out[1].styles = {style(kEveryNote5, StyleType::SingingTeacher)};
  out[2].bytes.singing_teacher =
      teacher("sing_consonant_drop_last", "sing_f0_key", "sing_volume_sum", {{kDropLast5, 105}});
  out[2].styles = {style(kDropLast5, StyleType::Sing)};

  out[3].bytes.singing_teacher =
      teacher("sing_consonant_by_speaker", "sing_f0_values", "sing_volume_values",
              {{kValuesRow0, 100}, {kValuesRow1, 101}, {kValuesRow2, 102}, {kValuesRow3, 103}});
  for (std::uint32_t s : {kValuesRow0, kValuesRow1, kValuesRow2, kValuesRow3}) {
    out[3].styles.push_back(style(s, StyleType::SingingTeacher));
  }

  out[4].bytes.singing_teacher =
      teacher("sing_consonant_by_speaker", "sing_f0_fails", "sing_volume_fails", {{kFailing, 105}});
  // One style may appear in both maps with different inner voices: kFailing is 105 for the teacher
  // models and 0 for the decoder.
  out[4].bytes.frame_decode = decoder("sf_decode_fails", {{kFailing, 0}});
  out[4].styles = {style(kFailing, StyleType::Sing)};

  out[5].bytes.frame_decode = decoder("sf_decode_sums", {{kSumsDecode, 0}});
  out[5].styles = {style(kSumsDecode, StyleType::FrameDecode)};

  out[6].bytes.singing_teacher =
      teacher("sing_consonant_by_speaker", "sing_f0_key_slow", "sing_volume_sum", {{kSlow, 105}});
  out[6].bytes.frame_decode = decoder("sf_decode_slow", {{kSlow, 0}});
  out[6].styles = {style(kSlow, StyleType::Sing)};
  return out;
}

}  // namespace

VoiceModelId slow_model_id() {
  return model_id(7);
}

// The static initializer runs once, even with concurrent first callers. If it throws, nothing is
// stored and the next call builds the record again.
const std::shared_ptr<const SynthesizerShared>& shared_record() {
  static const auto instance = [] {
    auto made = std::make_shared<SynthesizerShared>(
        testing::real_runtime(), make_session_options(2, DeviceSpec::cpu()), false);
    std::uint8_t n = 1;
    for (Model& model : models()) {
      // Error mode turns a repeated model id into a failed insert, which is thrown below rather
      // than replacing a model.
      auto inserted = made->status.insert_loaded_model(header_of(n++, std::move(model.styles)),
                                                       model.bytes, OnExistingVoiceModelId::Error);
      if (!inserted) throw std::runtime_error(inserted.error().message());
    }
    return std::shared_ptr<const SynthesizerShared>(std::move(made));
  }();
  return instance;
}

// Key and lyric keep their defaults, which sung() then overwrites. The U53 result is dereferenced
// unchecked, so frames must be within its range.
Note rest(std::uint64_t frames, const char* id) {
  Note note;
  if (id != nullptr) note.id = NoteId(id);
  note.frame_length = *U53::make(frames);
  return note;
}

Note sung(const char* lyric, std::int64_t key, std::uint64_t frames, const char* id) {
  Note note = rest(frames, id);
  note.key = NoteKey::make(key);
  note.lyric = *Lyric::parse(lyric);
  return note;
}

FramePhoneme frame_phoneme(const char* phoneme, std::uint64_t frames, const char* id) {
  FramePhoneme out{*parse_phoneme(phoneme), *U53::make(frames), std::nullopt};
  if (id != nullptr) out.note_id = NoteId(id);
  return out;
}

std::vector<PositiveFinite> positive(const std::vector<float>& values) {
  std::vector<PositiveFinite> out;
  for (float v : values) out.push_back(*PositiveFinite::make(v));
  return out;
}

// The sink holds a pointer to this object, so it must stay at the same address while installed.
// Nested captures must end in reverse order, since each one restores the sink it replaced. Until
// then the earlier sink receives nothing, as records are not forwarded.
WarningCapture::WarningCapture(std::string target) : target_(std::move(target)) {
  previous_ = log::set_sink(
      [this](const log::Record& r) {
        if (r.level == log::Level::Warn && r.target == target_) {
          messages_.emplace_back(r.message);
        }
      },
      log::Level::Debug);
}

WarningCapture::~WarningCapture() {
  log::set_sink(std::move(previous_));
}

std::vector<std::string> messages(const ErrorSource& error) {
  std::vector<std::string> all{error.message()};
  for (const ErrorSource* link = error.source(); link != nullptr; link = link->source()) {
    all.push_back(link->message());
  }
  return all;
}

}  // namespace quorlith::sing_testing
