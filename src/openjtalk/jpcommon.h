/* The label record of one utterance: the words handed over from the word
   list (njd2jpcommon) and the label builder that turns them into
   full-context label lines.

     JPCommon_initialize(&jpcommon);
     njd2jpcommon(&jpcommon, &njd);
     JPCommon_make_label(&jpcommon);
     lines = JPCommon_get_label_feature(&jpcommon);  (NULL without lines)
     JPCommon_refresh(&jpcommon);                    (before the next text)
     JPCommon_clear(&jpcommon);                      (at the end) */
#ifndef QUORLITH_OPENJTALK_JPCOMMON_H
#define QUORLITH_OPENJTALK_JPCOMMON_H

#include <stdio.h>

#include "jpcommon_label.h"
#include "jpcommon_node.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _JPCommon {
  JPCommonNode* head;
  JPCommonNode* tail;
  JPCommonLabel* label;
  void* arena; /* the nodes of JPCommon_new_node and their texts */
} JPCommon;

void JPCommon_initialize(JPCommon* jpcommon);

/* Appends the node (the record takes ownership of a malloc'ed node). */
void JPCommon_push(JPCommon* jpcommon, JPCommonNode* node);

/* A node for JPCommon_push that lives in the record's storage until the next
   refresh: pron is copied there; pos, ctype and cform are kept as they are
   and must outlive the node (table texts). NULL when memory runs out. */
JPCommonNode* JPCommon_new_node(JPCommon* jpcommon, const char* pron, const char* pos,
                                const char* ctype, const char* cform);

/* Rebuilds the label from the nodes. */
void JPCommon_make_label(JPCommon* jpcommon);

/* The same without writing the lines: the label's records only (for
   JPCommonLabel_make_records, or JPCommonLabel_make later). */
void JPCommon_build_label(JPCommon* jpcommon);

int JPCommon_get_label_size(JPCommon* jpcommon);

/* The label lines, owned by the record; NULL without a label or lines. */
char** JPCommon_get_label_feature(JPCommon* jpcommon);

void JPCommon_print(JPCommon* jpcommon);
void JPCommon_fprint(JPCommon* jpcommon, FILE* fp);

void JPCommon_refresh(JPCommon* jpcommon);
void JPCommon_clear(JPCommon* jpcommon);

#ifdef __cplusplus
}
#endif

#endif
