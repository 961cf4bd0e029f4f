/* Tables of the full-context label builder: kana to phonemes, and the
   numeric codes written for a word's part of speech and conjugation. */
#ifndef QUORLITH_OPENJTALK_JPCOMMON_LABEL_RULE_H
#define QUORLITH_OPENJTALK_JPCOMMON_LABEL_RULE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One mora: its kana and one or two phonemes (phoneme2 may be NULL). */
typedef struct {
  const char* kana;
  const char* phoneme1;
  const char* phoneme2;
} JPCommonLabelMoraRule;

/* Label category to code. */
typedef struct {
  const char* name;
  const char* code;
} JPCommonLabelCodeRule;

/* Searched by prefix, first match in table order. */
#define JPCOMMON_MORA_LIST_SIZE 162
extern const JPCommonLabelMoraRule jpcommon_mora_list[];
extern const size_t jpcommon_mora_list_size;

/* Searched by exact match. */
extern const JPCommonLabelCodeRule jpcommon_pos_list[];
extern const size_t jpcommon_pos_list_size;
extern const JPCommonLabelCodeRule jpcommon_ctype_list[];
extern const size_t jpcommon_ctype_list_size;
extern const JPCommonLabelCodeRule jpcommon_cform_list[];
extern const size_t jpcommon_cform_list_size;

#ifdef __cplusplus
}
#endif

#endif
