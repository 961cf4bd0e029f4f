// Reads an audio query JSON file, validates it and writes it back to standard output,
// or prints the error with its causes to standard error.
//
//   audio_query_roundtrip examples/query.json

#include <cstdio>
#include <string>

#include "asyncs/flavour.h"
#include "asyncs/ro_file.h"
#include "engine/talk/audio_query_json.h"
#include "engine/talk/talk_query_validation.h"

namespace {

void print_chain(const quorlith::ErrorSource& error) {
  std::fprintf(stderr, "error: %s\n", error.message().c_str());
  for (const std::string& cause : quorlith::cause_messages(error)) {
    std::fprintf(stderr, "  caused by: %s\n", cause.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorlith;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s QUERY.json\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  CauseOr<std::string> text = asyncs::SingleTasked::run([&] { return asyncs::read_file(path); });
  if (!text) {
    std::fprintf(stderr, "error: cannot read %s\n  caused by: %s\n", path.c_str(),
                 text.error()->message().c_str());
    return 1;
  }
  const CauseOr<AudioQuery> query = audio_query_from_json(*text);
  if (!query) {
    std::fprintf(stderr, "error: %s\n", query.error()->message().c_str());
    return 1;
  }
  const Result<std::vector<ValidatedAccentPhrase>> checked = validate_query_phrases(*query);
  if (!checked) {
    print_chain(checked.error());
    return 1;
  }
  std::printf("%s\n", audio_query_to_json(*query).c_str());
  return 0;
}
