/* Every front-end header must stay valid, pedantic C11. */
#pragma GCC diagnostic error "-Wpedantic"
#include "openjtalk/frontend_text.h"
#include "openjtalk/jpcommon.h"
#include "openjtalk/jpcommon_arena.h"
#include "openjtalk/jpcommon_label.h"
#include "openjtalk/jpcommon_label_line.h"
#include "openjtalk/jpcommon_label_rule.h"
#include "openjtalk/jpcommon_label_table.h"
#include "openjtalk/jpcommon_node.h"
#include "openjtalk/mecab.h"
#include "openjtalk/mecab_dictionary_view.h"
#include "openjtalk/mecab_library.h"
#include "openjtalk/njd.h"
#include "openjtalk/njd2jpcommon.h"
#include "openjtalk/njd2jpcommon_rule.h"
#include "openjtalk/njd_node.h"
#include "openjtalk/njd_parse_int.h"
#include "openjtalk/njd_set_accent_phrase.h"
#include "openjtalk/njd_set_accent_type.h"
#include "openjtalk/njd_set_digit.h"
#include "openjtalk/njd_set_digit_rule.h"
#include "openjtalk/njd_set_long_vowel.h"
#include "openjtalk/njd_set_pronunciation.h"
#include "openjtalk/njd_set_pronunciation_rule.h"
#include "openjtalk/njd_set_unvoiced_vowel.h"
#include "openjtalk/njd_set_unvoiced_vowel_rule.h"
#include "openjtalk/text2mecab.h"
#include "openjtalk/text2mecab_table.h"

/* Declared ahead of the definition so that compilers asked to warn about missing prototypes stay
   quiet; in C11 the void is what makes it a prototype. */
int quorlith_frontend_headers_compile_as_c(void);

/* The check happens while this file is compiled as C, and the function need not be called. It
   gives the file an external definition of its own. */
int quorlith_frontend_headers_compile_as_c(void) {
  /* Using a name from the front-end headers makes the build fail if it is not usable in a C
     expression. */
  return TEXT2MECAB_RULE_COUNT;
}
