/* Tables that map the dictionary's part of speech, conjugation type and
   conjugation form onto the label builder's categories. */
#ifndef QUORLITH_OPENJTALK_NJD2JPCOMMON_RULE_H
#define QUORLITH_OPENJTALK_NJD2JPCOMMON_RULE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Applies when all four fields equal the word's ("*" for a missing one). */
typedef struct {
  const char* pos;
  const char* pos_group1;
  const char* pos_group2;
  const char* pos_group3;
  const char* result;
} NJD2JPCommonPosRule;

typedef struct {
  const char* input;
  const char* result;
} NJD2JPCommonRule;

/* Row counts, for arrays that go with the tables. */
#define NJD2JPCOMMON_POS_LIST_SIZE 73
#define NJD2JPCOMMON_CTYPE_LIST_SIZE 58
#define NJD2JPCOMMON_CFORM_LIST_SIZE 28

extern const NJD2JPCommonPosRule njd2jpcommon_pos_list[];
extern const size_t njd2jpcommon_pos_list_size;
extern const NJD2JPCommonRule njd2jpcommon_ctype_list[];
extern const size_t njd2jpcommon_ctype_list_size;
extern const NJD2JPCommonRule njd2jpcommon_cform_list[];
extern const size_t njd2jpcommon_cform_list_size;

#ifdef __cplusplus
}
#endif

#endif
