/* Number reading pass: reads runs of numerals as numbers with place units,
   digit by digit, or as decimals, and fixes the sound changes and
   accent-phrase joins between numerals and the counters after them. */
#ifndef QUORLITH_OPENJTALK_NJD_SET_DIGIT_H
#define QUORLITH_OPENJTALK_NJD_SET_DIGIT_H

#include "njd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rewrites the list in place. Nodes that cannot be allocated are left out
   (the readings around them stay as they were). */
void njd_set_digit(NJD* njd);

/* The numbers of the first rule of njd_digit_counter_reading_rules and of
   njd_digit_counter_voicing_rules whose counters hold counter, -1 for none. */
void njd_digit_find_counter_rules(const char* counter, long* reading, long* voicing);

#ifdef __cplusplus
}
#endif

#endif
