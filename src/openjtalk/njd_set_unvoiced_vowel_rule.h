/* Tables of the devoicing pass: the moras a pronunciation is split into and
   the moras whose vowel may be devoiced before certain others. */
#ifndef QUORLITH_OPENJTALK_NJD_SET_UNVOICED_VOWEL_RULE_H
#define QUORLITH_OPENJTALK_NJD_SET_UNVOICED_VOWEL_RULE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Matched by prefix, first match in list order. */
extern const char* const njd_unvoiced_vowel_mora_list[];
extern const size_t njd_unvoiced_vowel_mora_list_size;

/* A candidate mora may be devoiced when the following mora starts with one
   of the followers. */
typedef struct {
  const char* const* candidates;
  size_t candidate_size;
  const char* const* followers;
  size_t follower_size;
} NJDUnvoicedVowelRule;

extern const NJDUnvoicedVowelRule njd_unvoiced_vowel_rules[];
extern const size_t njd_unvoiced_vowel_rules_size;

#ifdef __cplusplus
}
#endif

#endif
