// Speaks a Japanese sentence into a WAV file with the demo voice, on the CPU:
// text to an audio query (accent phrases with predicted lengths and pitch), then
// the query to WAV bytes. Prints the query as JSON, then its kana.
//
//   tts_wav <dictionary directory> <sentence> <output.wav>
//
// The runtime and the demo voice are those of the build tree (the bootstrap's
// ONNX Runtime, build/fixtures/demo.qlm).

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "core/infer/runtimes/onnxruntime.h"
#include "core/voice_model_file.h"
#include "engine/talk/audio_query_json.h"
#include "open_jtalk/open_jtalk.h"
#include "synthesizer/query_creation.h"
#include "synthesizer/synthesis.h"
#include "synthesizer/synthesizer.h"

namespace {

int report(const quorlith::Error& error) {
  std::fprintf(stderr, "error: %s\n", error.message().c_str());
  for (const std::string& cause : quorlith::cause_messages(error)) {
    std::fprintf(stderr, "  caused by: %s\n", cause.c_str());
  }
  return 1;
}

// The first talk style of the loaded voice.
std::optional<quorlith::StyleId> talk_style(const quorlith::Synthesizer& synth) {
  for (const quorlith::CharacterMeta& character : synth.metas()) {
    for (const quorlith::StyleMeta& style : character.styles) {
      if (style.type == quorlith::StyleType::Talk) return style.id;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <dictionary directory> <sentence> <output.wav>\n", argv[0]);
    return 2;
  }
  const std::string text = argv[2];
  const std::string out_path = argv[3];

  auto rt = quorlith::load_runtime_once(QL_EXAMPLE_ONNXRUNTIME);
  if (!rt) return report(rt.error());
  auto analyzer = quorlith::OpenJtalk::create(argv[1]);
  if (!analyzer) return report(analyzer.error());
  auto synth = quorlith::Synthesizer::create(**rt, *std::move(analyzer),
                                             {quorlith::AccelerationMode::Cpu, 0});
  if (!synth) return report(synth.error());
  auto voice = quorlith::VoiceModelFile::open(QL_EXAMPLE_DEMO_VOICE);
  if (!voice) return report(voice.error());
  auto loaded = synth->load_voice_model(**voice, quorlith::OnExistingVoiceModelId::Error);
  if (!loaded) return report(loaded.error());
  const std::optional<quorlith::StyleId> style = talk_style(*synth);
  if (!style) {
    std::fprintf(stderr, "error: the voice has no talk style\n");
    return 1;
  }

  // What tts() does in one call, in its two steps, so that the query can be shown.
  auto query = quorlith::create_audio_query(*synth, text, *style);
  if (!query) return report(query.error());
  auto wav = quorlith::synthesis(*synth->shared(), *query, *style, {});
  if (!wav) return report(wav.error());

  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(wav->data()), static_cast<std::streamsize>(wav->size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "error: cannot write %s\n", out_path.c_str());
    return 1;
  }
  std::printf("%s\n", quorlith::audio_query_to_json(*query).c_str());
  std::printf("%s\n", query->kana.value_or("").c_str());
  std::fprintf(stderr, "wrote %s (%zu bytes)\n", out_path.c_str(), wav->size());
  return 0;
}
