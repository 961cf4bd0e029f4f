/* Devoicing pass: marks every mora whose vowel is devoiced with "’" (U+2019)
   directly after it in the word's pron. */
#ifndef QUORLITH_OPENJTALK_NJD_SET_UNVOICED_VOWEL_H
#define QUORLITH_OPENJTALK_NJD_SET_UNVOICED_VOWEL_H

#include "njd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rewrites pron of every word. A pron that cannot be split into moras stops
   the pass with a warning; later words keep their pron. A word whose marked
   pron would not fit into 1023 bytes keeps its old pron. */
void set_unvoiced_vowel(NJD* njd);

/* 1 when mora may be devoiced before following (NULL when there is none),
   0 when mora is a candidate but following does not qualify, -1 when mora
   is no candidate. */
int check_devoicing_context(const char* mora, const char* following);

/* The number of the first entry of njd_unvoiced_vowel_mora_list that begins
   text, or -1. */
long njd_unvoiced_vowel_find_mora(const char* text);

#ifdef __cplusplus
}
#endif

#endif
