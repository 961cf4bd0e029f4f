/*
 * Holds the four texts and two numbers of a node, where each text can be stored in one of three
 * ways: as an allocation of its own, as part of one block shared by the texts, or as a pointer to
 * memory the node does not own. A set bit in in_texts means that the field must not be freed by
 * itself, and texts is the block, if there is one. The setters and the clearing go through the
 * same release helpers, which read that state, so a node has to be initialized before anything
 * else is called on it.
 */
#include "jpcommon_node.h"

#include <stdlib.h>
#include <string.h>

#include "frontend_text.h"

/* The text fields in order; bit k of in_texts belongs to field k. */
enum { FIELD_PRON, FIELD_POS, FIELD_CTYPE, FIELD_CFORM, FIELD_COUNT };
/* Four fields give (1 << 4) - 1 = 15, one bit for each. */
#define ALL_FIELDS ((1u << FIELD_COUNT) - 1u)
_Static_assert(ALL_FIELDS == JPCOMMON_NODE_ALL_TEXTS, "in_texts has a bit for each text");

static const char** field_at(JPCommonNode* node, int k) {
  switch (k) {
    case FIELD_PRON:
      return &node->pron;
    case FIELD_POS:
      return &node->pos;
    case FIELD_CTYPE:
      return &node->ctype;
    default:
      return &node->cform;
  }
}

/* A field whose bit is set is only forgotten here: its bytes belong to the block or to the caller.
   The block stays allocated even when no field points into it any more, until release_texts frees
   it. */
static void release_text(JPCommonNode* node, int k) {
  const char** field = field_at(node, k);
  if ((node->in_texts & (1u << k)) == 0) free((char*)*field); /* a copy of its own */
  node->in_texts &= ~(1u << k);
  *field = NULL;
}

/* Releases every text and the block; cheap for a node that owns none. */
static void release_texts(JPCommonNode* node) {
  int k;
  /* With no block, there is nothing to free if all fields are referred to or all are NULL. A mix,
     such as a setter used after refer_texts, takes the loop below. */
  if (node->texts == NULL &&
      (node->in_texts == ALL_FIELDS ||
       (node->pron == NULL && node->pos == NULL && node->ctype == NULL && node->cform == NULL))) {
    node->pron = NULL;
    node->pos = NULL;
    node->ctype = NULL;
    node->cform = NULL;
    node->in_texts = 0;
    return;
  }
  for (k = 0; k < FIELD_COUNT; k++) release_text(node, k);
  free(node->texts);
  node->texts = NULL;
}

/* Replaces field k with a copy of str (NULL for NULL). str may point into the field. */
static void set_text(JPCommonNode* node, int k, const char* str) {
  /* Passes NULL through, so an unset text stays distinct from an empty one; the getters turn only
     NULL into "*". */
  char* copy = str != NULL ? frontend_copy_text(str) : NULL;
  release_text(node, k);
  *field_at(node, k) = copy;
}

static const char* get_text(const char* field) {
  return field != NULL ? field : "*";
}

/* Overwrites the pointers without freeing them, so a node that still owns texts must go through
   JPCommonNode_clear instead. */
void JPCommonNode_initialize(JPCommonNode* node) {
  node->pron = NULL;
  node->pos = NULL;
  node->ctype = NULL;
  node->cform = NULL;
  node->acc = 0;
  node->chain_flag = -1;
  node->texts = NULL;
  node->in_texts = 0;
  node->in_jpcommon = 0;
  node->prev = NULL;
  node->next = NULL;
}

void JPCommonNode_set_pron(JPCommonNode* node, const char* str) {
  set_text(node, FIELD_PRON, str);
}

void JPCommonNode_set_pos(JPCommonNode* node, const char* str) {
  set_text(node, FIELD_POS, str);
}

void JPCommonNode_set_ctype(JPCommonNode* node, const char* str) {
  set_text(node, FIELD_CTYPE, str);
}

void JPCommonNode_set_cform(JPCommonNode* node, const char* str) {
  set_text(node, FIELD_CFORM, str);
}

/* Lays the texts end to end in one allocation. For "a", NULL, "bc" and "" the sizes are 2, 0, 3
   and 1: 6 bytes, with the texts at offsets 0, 2 and 5. A NULL text takes no room and keeps its
   bit clear. */
void JPCommonNode_set_texts(JPCommonNode* node, const char* pron, const char* pos,
                            const char* ctype, const char* cform) {
  const char* texts[FIELD_COUNT];
  size_t sizes[FIELD_COUNT];
  size_t total = 0;
  char* block;
  char* at;
  int k;
  texts[FIELD_PRON] = pron;
  texts[FIELD_POS] = pos;
  texts[FIELD_CTYPE] = ctype;
  texts[FIELD_CFORM] = cform;
  for (k = 0; k < FIELD_COUNT; k++) {
    sizes[k] = texts[k] != NULL ? strlen(texts[k]) + 1 : 0;
    total += sizes[k];
  }
  /* Without memory every text is NULL, as with the setters. */
  block = total > 0 ? (char*)malloc(total) : NULL;
  /* The texts may point into the node's texts: copied before those are freed. */
  at = block;
  for (k = 0; k < FIELD_COUNT && block != NULL; k++) {
    if (texts[k] != NULL) memcpy(at, texts[k], sizes[k]);
    at += sizes[k];
  }
  release_texts(node);
  node->texts = block;
  /* The node is already empty here: every field NULL and no bit set. */
  if (block == NULL) return;
  at = block;
  for (k = 0; k < FIELD_COUNT; k++) {
    if (texts[k] == NULL) continue;
    *field_at(node, k) = at;
    /* Keeps release_text from freeing a pointer into the middle of the block. */
    node->in_texts |= 1u << k;
    at += sizes[k];
  }
}

/* Points the text fields, which own nothing, at texts the node does not own. */
static void refer(JPCommonNode* node, const char* pron, const char* pos, const char* ctype,
                  const char* cform) {
  node->pron = pron;
  node->pos = pos;
  node->ctype = ctype;
  node->cform = cform;
  /* Set for NULL fields too, which lets release_texts take its short way. */
  node->in_texts = ALL_FIELDS;
}

/* The texts must outlive their use by the node and must not be its own copies, which are released
   first. */
void JPCommonNode_refer_texts(JPCommonNode* node, const char* pron, const char* pos,
                              const char* ctype, const char* cform) {
  release_texts(node);
  refer(node, pron, pos, ctype, cform);
}

void JPCommonNode_initialize_referring(JPCommonNode* node, const char* pron, const char* pos,
                                       const char* ctype, const char* cform) {
  JPCommonNode_initialize(node);
  refer(node, pron, pos, ctype, cform);
}

void JPCommonNode_set_acc(JPCommonNode* node, int acc) {
  node->acc = acc;
}

void JPCommonNode_set_chain_flag(JPCommonNode* node, int flag) {
  node->chain_flag = flag;
}

const char* JPCommonNode_get_pron(JPCommonNode* node) {
  return get_text(node->pron);
}

const char* JPCommonNode_get_pos(JPCommonNode* node) {
  return get_text(node->pos);
}

const char* JPCommonNode_get_ctype(JPCommonNode* node) {
  return get_text(node->ctype);
}

const char* JPCommonNode_get_cform(JPCommonNode* node) {
  return get_text(node->cform);
}

int JPCommonNode_get_acc(JPCommonNode* node) {
  return node->acc;
}

int JPCommonNode_get_chain_flag(JPCommonNode* node) {
  return node->chain_flag;
}

/* Reads the fields rather than the getters, so NULL is copied as NULL and not as "*". Texts that
   node2 only refers to become copies owned by node1; the links are left alone. */
void JPCommonNode_copy(JPCommonNode* node1, JPCommonNode* node2) {
  JPCommonNode_set_pron(node1, node2->pron);
  JPCommonNode_set_pos(node1, node2->pos);
  JPCommonNode_set_ctype(node1, node2->ctype);
  JPCommonNode_set_cform(node1, node2->cform);
  JPCommonNode_set_acc(node1, node2->acc);
  JPCommonNode_set_chain_flag(node1, node2->chain_flag);
}

void JPCommonNode_print(JPCommonNode* node) {
  JPCommonNode_fprint(node, stdout);
}

void JPCommonNode_fprint(JPCommonNode* node, FILE* fp) {
  fprintf(fp, "%s,%s,%s,%s,%d,%d\n", JPCommonNode_get_pron(node), JPCommonNode_get_pos(node),
          JPCommonNode_get_ctype(node), JPCommonNode_get_cform(node), node->acc, node->chain_flag);
}

/* Also resets prev and next without touching the neighbouring nodes, so a caller walking a list
   has to read next beforehand. */
void JPCommonNode_clear(JPCommonNode* node) {
  release_texts(node);
  JPCommonNode_initialize(node);
}
