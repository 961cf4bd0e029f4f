/* Accent type pass: computes the accent type of every accent phrase from the
   accent types, mora counts and combination rules (chain_rule) of its words,
   and adjusts the accents of numerals before place units. */
#ifndef QUORLITH_OPENJTALK_NJD_SET_ACCENT_TYPE_H
#define QUORLITH_OPENJTALK_NJD_SET_ACCENT_TYPE_H

#include "njd.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NJD_SET_ACCENT_TYPE_RULE_SIZE 16

/* Picks the first alternative of chain_rule that applies after a word of the
   part of speech prev_pos. Writes its rule code into rule (rule_size bytes;
   "*" when none applies) and returns its added value (0 without "@"). */
int get_rule(const char* chain_rule, const char* prev_pos, char* rule, size_t rule_size);

/* Rewrites acc of the first word of every accent phrase and of some numerals. */
void njd_set_accent_type(NJD* njd);

#ifdef __cplusplus
}
#endif

#endif
