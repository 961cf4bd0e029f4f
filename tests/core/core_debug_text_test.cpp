// Debug texts of the identifiers, devices and metadata.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/debug_text.h"
#include "base/ids_debug.h"
#include "core/infer/device_debug.h"
#include "core/metas_debug.h"

namespace quorlith {
namespace {

// Exact string comparisons pin the debug format of ids, devices, style types and character
// metadata. Nested values go through the same formatting, so a change to one type's text shows up
// in the texts that contain it. Spacing, field order, quoting and the forms for absent or hidden
// values are all part of what is compared.
TEST(CoreDebugText, IdsAndDevices) {
  // The literal is in upper case and the expected text in lower case, so the case of the input
  // must not survive parsing and printing.
  const Uuid uuid = *Uuid::parse("A2B8F9C0-1D2E-4F30-8A4B-5C6D7E8F9012");
  EXPECT_EQ(debug_text(uuid), "a2b8f9c0-1d2e-4f30-8a4b-5c6d7e8f9012");
  EXPECT_EQ(debug_text(VoiceModelId{uuid}), "VoiceModelId(a2b8f9c0-1d2e-4f30-8a4b-5c6d7e8f9012)");
  // This is the largest 32-bit unsigned value; formatting it through a signed 32-bit type would
  // print -1.
  EXPECT_EQ(debug_text(StyleId{4294967295u}), "StyleId(4294967295)");
  EXPECT_EQ(debug_text(InnerVoiceId{2}), "InnerVoiceId(2)");
  EXPECT_EQ(debug_text(DeviceSpec::cpu()), "Cpu");
  EXPECT_EQ(debug_text(DeviceSpec::gpu(GpuSpec::Cuda)), "Gpu(Cuda)");
  EXPECT_EQ(debug_text(DeviceSpec::gpu(GpuSpec::Dml)), "Gpu(Dml)");
  EXPECT_EQ(debug_text(GpuSpec::Dml), "Dml");

  const std::vector<StyleType> types(kAllStyleTypes.begin(), kAllStyleTypes.end());
  // The expected order is that of kAllStyleTypes, so reordering that array changes this text as
  // well.
  EXPECT_EQ(debug_set(types), "{Talk, SingingTeacher, FrameDecode, Sing, StreamingTalk}");

  // The loaded models of a registry: ids to hidden values, in the registry's order.
  const std::vector<std::pair<VoiceModelId, int>> loaded = {{VoiceModelId{uuid}, 0}};
  // Keys and values have separate formatters. The value formatter ignores its int, so the 0 stored
  // above appears as _ in the text.
  EXPECT_EQ(debug_map(loaded, DebugTextOf{}, [](int) { return std::string(kDebugHidden); }),
            "{VoiceModelId(a2b8f9c0-1d2e-4f30-8a4b-5c6d7e8f9012): _}");
  const std::map<StyleId, InnerVoiceId> voices = {{StyleId{3}, InnerVoiceId{0}}};
  EXPECT_EQ(debug_text(voices), "{StyleId(3): InnerVoiceId(0)}");
}

TEST(CoreDebugText, Metas) {
  const CharacterMeta character{
      "四国\"めたん\"",
      {StyleMeta{StyleId{2}, "ノーマル", StyleType::Talk, 0},
       StyleMeta{StyleId{3000}, "歌", StyleType::FrameDecode, std::nullopt}},
      CharacterVersion{"0.1.0"},
      "7ffcb7ce-00ec-4bdc-82cd-45a8889e43ff",
      std::nullopt};
  // In the raw string the backslashes are literal characters: quotes inside a name are printed
  // escaped, while the Japanese text stays as it is. Optional orders print as Some(0) or None.
  EXPECT_EQ(
      debug_text(character),
      R"(CharacterMeta { name: "四国\"めたん\"", styles: [StyleMeta { id: StyleId(2), name: "ノーマル", type: Talk, order: Some(0) }, StyleMeta { id: StyleId(3000), name: "歌", type: FrameDecode, order: None }], version: CharacterVersion("0.1.0"), speaker_uuid: "7ffcb7ce-00ec-4bdc-82cd-45a8889e43ff", order: None })");
  EXPECT_EQ(debug_text(std::vector<CharacterMeta>{}), "[]");
}

}  // namespace
}  // namespace quorlith
