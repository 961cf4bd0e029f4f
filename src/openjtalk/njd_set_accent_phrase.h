/* Accent phrase pass: decides for every word whether it starts a new accent
   phrase (chain_flag 0) or joins the phrase of the word before it (1). */
#ifndef QUORLITH_OPENJTALK_NJD_SET_ACCENT_PHRASE_H
#define QUORLITH_OPENJTALK_NJD_SET_ACCENT_PHRASE_H

#include <stddef.h>

#include "njd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One rule: when matches(prev, node) holds, node's chain_flag becomes
   chain_flag. The rules are applied in order; a later match overrides. */
typedef struct {
  int (*matches)(const NJDNode* prev, const NJDNode* node);
  int chain_flag;
} NJDAccentPhraseRule;

extern const NJDAccentPhraseRule njd_accent_phrase_rules[];
extern const size_t njd_accent_phrase_rules_size;

/* Sets chain_flag of every node after the first whose chain_flag is below 0. */
void njd_set_accent_phrase(NJD* njd);

#ifdef __cplusplus
}
#endif

#endif
