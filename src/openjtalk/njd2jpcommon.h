/* Copies the words of the NJD list into JPCommon, mapping part of speech,
   conjugation type and form onto the label builder's categories. */
#ifndef QUORLITH_OPENJTALK_NJD2JPCOMMON_H
#define QUORLITH_OPENJTALK_NJD2JPCOMMON_H

#include "jpcommon.h"
#include "njd.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Appends one JPCommonNode per word, in list order. A word whose node cannot
   be allocated is left out. */
void njd2jpcommon(JPCommon* jpcommon, NJD* njd);

#ifdef __cplusplus
}
#endif

#endif
