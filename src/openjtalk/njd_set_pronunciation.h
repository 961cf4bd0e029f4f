/* Pronunciation pass: reads unknown words, merges fillers, drops silent words. */
#ifndef QUORLITH_OPENJTALK_NJD_SET_PRONUNCIATION_H
#define QUORLITH_OPENJTALK_NJD_SET_PRONUNCIATION_H

#include "njd.h"

#ifdef __cplusplus
extern "C" {
#endif

void njd_set_pronunciation(NJD* njd);

#ifdef __cplusplus
}
#endif

#endif /* QUORLITH_OPENJTALK_NJD_SET_PRONUNCIATION_H */
