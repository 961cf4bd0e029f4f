// Turns a Japanese sentence into an audio query: accent phrases of moras from the
// text analyzer, with the starting scales. Prints the query as JSON, then its kana.
//
//   tts_query <dictionary directory> [sentence]

#include <cstdio>
#include <string>

#include "engine/talk/audio_query_json.h"
#include "engine/talk/kana_writer.h"
#include "engine/talk/text_analysis.h"
#include "open_jtalk/open_jtalk.h"

namespace {

int report(const quorlith::Error& error) {
  std::fprintf(stderr, "error: %s\n", error.message().c_str());
  for (const std::string& cause : quorlith::cause_messages(error)) {
    std::fprintf(stderr, "  caused by: %s\n", cause.c_str());
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <dictionary directory> [sentence]\n", argv[0]);
    return 2;
  }
  const std::string text = argc == 3 ? argv[2] : "こんにちは、音声合成の世界へようこそ。";

  auto analyzer = quorlith::OpenJtalk::create(argv[1]);
  if (!analyzer) return report(analyzer.error());
  auto phrases = quorlith::text_to_accent_phrases(*analyzer, text);
  if (!phrases) return report(phrases.error());

  quorlith::AudioQuery query = quorlith::audio_query_from_accent_phrases(*std::move(phrases));
  std::printf("%s\n", quorlith::audio_query_to_json(query).c_str());
  std::printf("%s\n", query.kana.value_or("").c_str());
  return 0;
}
