// Random bytes through the whole front end: the normaliser, the analyser, the
// word-list passes and the label builder. The same bytes are also read as a
// printed word list (NJD_load) so the passes meet fields no dictionary gives.
//
// The analyser stage needs a dictionary: QL_DICT_DIR in the environment, or
// the build's QL_DICT_DIR definition.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "openjtalk/jpcommon.h"
#include "openjtalk/mecab.h"
#include "openjtalk/njd.h"
#include "openjtalk/njd2jpcommon.h"
#include "openjtalk/njd_set_accent_phrase.h"
#include "openjtalk/njd_set_accent_type.h"
#include "openjtalk/njd_set_digit.h"
#include "openjtalk/njd_set_long_vowel.h"
#include "openjtalk/njd_set_pronunciation.h"
#include "openjtalk/njd_set_unvoiced_vowel.h"
#include "openjtalk/text2mecab.h"

namespace {

struct FrontEnd {
  Mecab mecab;
  NJD njd;
  JPCommon jpcommon;
  bool loaded = false;

  FrontEnd() {
    Mecab_initialize(&mecab);
    NJD_initialize(&njd);
    JPCommon_initialize(&jpcommon);
    const char* dict = std::getenv("QL_DICT_DIR");
#ifdef QL_DICT_DIR
    if (dict == nullptr || *dict == '\0') dict = QL_DICT_DIR;
#endif
    if (dict != nullptr && *dict != '\0') loaded = Mecab_load(&mecab, dict) == 1;
    if (!loaded) std::fprintf(stderr, "frontend fuzzer: no dictionary, analyser stage skipped\n");
  }
  ~FrontEnd() {
    Mecab_clear(&mecab);
    NJD_clear(&njd);
    JPCommon_clear(&jpcommon);
  }

  // The passes and the labels of the current word list.
  size_t Label() {
    njd_set_pronunciation(&njd);
    njd_set_digit(&njd);
    njd_set_accent_phrase(&njd);
    njd_set_accent_type(&njd);
    set_unvoiced_vowel(&njd);
    njd_set_long_vowel(&njd);
    njd2jpcommon(&jpcommon, &njd);
    JPCommon_make_label(&jpcommon);
    size_t total = 0;
    char** labels = JPCommon_get_label_feature(&jpcommon);
    for (int i = 0; labels != nullptr && i < JPCommon_get_label_size(&jpcommon); ++i) {
      total += std::string(labels[i]).size();
    }
    return total;
  }

  void Refresh() {
    JPCommon_refresh(&jpcommon);
    NJD_refresh(&njd);
    Mecab_refresh(&mecab);
  }
};

FrontEnd& front_end() {
  static FrontEnd instance;  // its destructor removes the analyser's temporary files
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FrontEnd& fe = front_end();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* input = text.c_str();  // up to the first NUL, as a C caller passes it

  static char buffer[8192];
  fe.Refresh();
  if (text2mecab(buffer, sizeof buffer, input) == 0 && fe.loaded &&
      Mecab_analysis(&fe.mecab, buffer) == 1 && Mecab_get_feature(&fe.mecab) != nullptr) {
    mecab2njd(&fe.njd, Mecab_get_feature(&fe.mecab), Mecab_get_size(&fe.mecab));
    fe.Label();
  }

  fe.Refresh();
  if (*input != '\0') {
    NJD_load(&fe.njd, input);
    fe.Label();
  }
  return 0;
}
