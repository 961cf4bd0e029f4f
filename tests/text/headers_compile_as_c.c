/* Every front-end header must stay valid, pedantic C11. */
#pragma GCC diagnostic error "-Wpedantic"
#include "mecab.h"
#include "mecab_dictionary_view.h"
#include "njd.h"
#include "njd_node.h"
#include "njd_set_pronunciation.h"
#include "njd_set_pronunciation_rule.h"
#include "text2mecab.h"
#include "text2mecab_table.h"

int quorlith_frontend_headers_compile_as_c(void);

int quorlith_frontend_headers_compile_as_c(void) { return TEXT2MECAB_RULE_COUNT; }
