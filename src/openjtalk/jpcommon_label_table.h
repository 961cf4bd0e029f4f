/* The label builder's lookup tables, built once per process from any thread:
   the mora table by kana, each row with its texts laid out for a mora's record,
   and the codes written for a word's label categories. C only. */
#ifndef QUORLITH_OPENJTALK_JPCOMMON_LABEL_TABLE_H
#define QUORLITH_OPENJTALK_JPCOMMON_LABEL_TABLE_H

#include <stddef.h>

#include "jpcommon_label_rule.h"

/* The texts of a mora's records: kana, first and second phoneme as in
   texts (sizes with the terminator; phoneme2_size 0 for none), and, when a
   table row's texts are laid out beforehand, all three one after another in
   block, padded to JPCOMMON_LABEL_MORA_BLOCK_SIZE; record_size is what
   JPCommonLabelMoraTexts_record_size gives. Half a cache line, which is what
   placing a table row's mora reads. */
#define JPCOMMON_LABEL_MORA_BLOCK_SIZE 16
/* The longest text of a mora (a table's or a phoneme's). */
#define JPCOMMON_LABEL_MORA_TEXT_MAX 254
typedef struct {
  _Alignas(32) char block[JPCOMMON_LABEL_MORA_BLOCK_SIZE];
  const JPCommonLabelMoraRule* texts;
  unsigned char kana_size;
  unsigned char phoneme1_size;
  unsigned char phoneme2_size;
  unsigned char in_block;
  unsigned short record_size;
} JPCommonLabelMoraTexts;

/* The bytes of a mora's record: the mora, its one or two phonemes and their
   texts, in one allocation. */
size_t JPCommonLabelMoraTexts_record_size(const JPCommonLabelMoraTexts* t);

/* The texts of the first row in table order whose kana begins text, or NULL.
   first is the number of the katakana text begins with
   (frontend_katakana_at). */
const JPCommonLabelMoraTexts* JPCommonLabelTable_find_mora(const char* text, int first);

/* A code (a table's text) and its size with the terminator; a padded one is
   copied at the fixed size JPCOMMON_LABEL_CODE_PADDED_SIZE, which is then its
   size. */
#define JPCOMMON_LABEL_CODE_PADDED_SIZE 8
typedef struct {
  const char* text;
  unsigned int size;
  unsigned int padded;
} JPCommonLabelCode;

/* The codes of a word's part of speech, conjugation type and form in code[0]
   to code[2]; one without a code is "xx" after its warning. by_text is room
   for codes found by text, which code may point to. */
void JPCommonLabelTable_word_codes(const char* pos, const char* ctype, const char* cform,
                                   const JPCommonLabelCode* code[3], JPCommonLabelCode by_text[3]);

/* The first row of each category table whose name equals text, or -1. */
long JPCommonLabelTable_find_pos(const char* text);
long JPCommonLabelTable_find_ctype(const char* text);
long JPCommonLabelTable_find_cform(const char* text);

#endif /* QUORLITH_OPENJTALK_JPCOMMON_LABEL_TABLE_H */
