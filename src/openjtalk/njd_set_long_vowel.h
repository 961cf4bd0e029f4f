/* Long-vowel pass. It leaves the word list unchanged; the pipeline still
   calls it after the devoicing pass. */
#ifndef QUORLITH_OPENJTALK_NJD_SET_LONG_VOWEL_H
#define QUORLITH_OPENJTALK_NJD_SET_LONG_VOWEL_H

#include "njd.h"

#ifdef __cplusplus
extern "C" {
#endif

void njd_set_long_vowel(NJD* njd);

#ifdef __cplusplus
}
#endif

#endif
