/* One word as the label builder sees it: pronunciation, label part of
   speech, conjugation type and form, accent type and accent-phrase chaining. */
#ifndef QUORLITH_OPENJTALK_JPCOMMON_NODE_H
#define QUORLITH_OPENJTALK_JPCOMMON_NODE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _JPCommonNode {
  const char* pron;
  const char* pos;
  const char* ctype;
  const char* cform;
  int acc;
  int chain_flag;
  char* texts;           /* one block holding the texts JPCommonNode_set_texts stored */
  unsigned int in_texts; /* bit k: text k (pron, pos, ctype, cform) is not a copy of its
                            own: it lies in texts or was referred to */
  int in_jpcommon;       /* 1: the node lives in the storage of its JPCommon */
  struct _JPCommonNode* prev;
  struct _JPCommonNode* next;
} JPCommonNode;

void JPCommonNode_initialize(JPCommonNode* node);

/* Setters store a copy of the text (NULL when memory runs out). */
void JPCommonNode_set_pron(JPCommonNode* node, const char* str);
void JPCommonNode_set_pos(JPCommonNode* node, const char* str);
void JPCommonNode_set_ctype(JPCommonNode* node, const char* str);
void JPCommonNode_set_cform(JPCommonNode* node, const char* str);
/* Stores copies of the four texts at once (NULL for a NULL one). */
void JPCommonNode_set_texts(JPCommonNode* node, const char* pron, const char* pos,
                            const char* ctype, const char* cform);
/* Stores the four texts themselves, without copies (NULL for a NULL one):
   they must outlive the node. */
void JPCommonNode_refer_texts(JPCommonNode* node, const char* pron, const char* pos,
                              const char* ctype, const char* cform);
/* JPCommonNode_initialize, then JPCommonNode_refer_texts, in one step. */
void JPCommonNode_initialize_referring(JPCommonNode* node, const char* pron, const char* pos,
                                       const char* ctype, const char* cform);
void JPCommonNode_set_acc(JPCommonNode* node, int acc);
void JPCommonNode_set_chain_flag(JPCommonNode* node, int flag);

/* Text getters give "*" for a missing text. */
const char* JPCommonNode_get_pron(JPCommonNode* node);
const char* JPCommonNode_get_pos(JPCommonNode* node);
const char* JPCommonNode_get_ctype(JPCommonNode* node);
const char* JPCommonNode_get_cform(JPCommonNode* node);
int JPCommonNode_get_acc(JPCommonNode* node);
int JPCommonNode_get_chain_flag(JPCommonNode* node);

/* Copies every field but the links. */
void JPCommonNode_copy(JPCommonNode* node1, JPCommonNode* node2);

void JPCommonNode_print(JPCommonNode* node);
void JPCommonNode_fprint(JPCommonNode* node, FILE* fp);

void JPCommonNode_clear(JPCommonNode* node);

/* in_texts with the bits of all four texts. */
#define JPCOMMON_NODE_ALL_TEXTS 0xFu

/* Whether the node owns none of its texts (as after JPCommonNode_refer_texts),
   so that clearing it frees nothing. */
static inline int JPCommonNode_refers_to_all_texts(const JPCommonNode* node) {
  return node->texts == NULL && node->in_texts == JPCOMMON_NODE_ALL_TEXTS;
}

#ifdef __cplusplus
}
#endif

#endif
