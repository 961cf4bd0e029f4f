/* Every front-end header must stay valid, pedantic C11. */
#pragma GCC diagnostic error "-Wpedantic"
#include "jpcommon.h"
#include "jpcommon_label.h"
#include "jpcommon_label_rule.h"
#include "jpcommon_node.h"
#include "mecab.h"
#include "mecab_dictionary_view.h"
#include "mecab_library.h"
#include "njd.h"
#include "njd2jpcommon.h"
#include "njd2jpcommon_rule.h"
#include "njd_node.h"
#include "njd_parse_int.h"
#include "njd_set_accent_phrase.h"
#include "njd_set_accent_type.h"
#include "njd_set_digit.h"
#include "njd_set_digit_rule.h"
#include "njd_set_long_vowel.h"
#include "njd_set_pronunciation.h"
#include "njd_set_pronunciation_rule.h"
#include "njd_set_unvoiced_vowel.h"
#include "njd_set_unvoiced_vowel_rule.h"
#include "text2mecab.h"
#include "text2mecab_table.h"

/* Written with (void) because empty parentheses would not be a prototype in C11. */
int quorlith_frontend_headers_compile_as_c(void);

int quorlith_frontend_headers_compile_as_c(void) { return TEXT2MECAB_RULE_COUNT; }
