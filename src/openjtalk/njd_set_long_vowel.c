/*
 * Does nothing with its argument; the cast only silences the unused-parameter warning.
 */
#include "njd_set_long_vowel.h"

void njd_set_long_vowel(NJD* njd) {
  (void)njd;
}
