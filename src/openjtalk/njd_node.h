/* One word of the NJD word list and the operations on it. */
#ifndef QUORLITH_OPENJTALK_NJD_NODE_H
#define QUORLITH_OPENJTALK_NJD_NODE_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Text fields are owned; a null text reads as "*" through every getter. */
typedef struct _NJDNode {
  char* string;     /* surface form */
  char* pos;        /* part of speech */
  char* pos_group1; /* part-of-speech details */
  char* pos_group2;
  char* pos_group3;
  char* ctype; /* conjugation type */
  char* cform; /* conjugation form */
  char* orig;  /* base form */
  char* read;  /* reading */
  char* pron;  /* pronunciation */
  int acc;     /* accent type, 0 = flat */
  int mora_size;
  char* chain_rule;      /* accent combination rule */
  int chain_flag;        /* -1 not set, 0 new accent phrase, 1 joins the previous one */
  char* texts;           /* a block holding the texts NJDNode_load stored, or NULL when
                            they lie in the node's own allocation */
  unsigned int in_texts; /* bit k: text field k points into texts */
  size_t room;           /* bytes for texts after the node in its own allocation */
  size_t room_used;      /* the first bytes of room that hold texts */
  struct _NJDNode* prev;
  struct _NJDNode* next;
} NJDNode;

void NJDNode_initialize(NJDNode* node);

/* Setters store a copy; null or the empty text stores null. */
void NJDNode_set_string(NJDNode* node, const char* str);
void NJDNode_set_pos(NJDNode* node, const char* str);
void NJDNode_set_pos_group1(NJDNode* node, const char* str);
void NJDNode_set_pos_group2(NJDNode* node, const char* str);
void NJDNode_set_pos_group3(NJDNode* node, const char* str);
void NJDNode_set_ctype(NJDNode* node, const char* str);
void NJDNode_set_cform(NJDNode* node, const char* str);
void NJDNode_set_orig(NJDNode* node, const char* str);
void NJDNode_set_read(NJDNode* node, const char* str);
void NJDNode_set_pron(NJDNode* node, const char* str);
void NJDNode_set_acc(NJDNode* node, int acc);
void NJDNode_set_mora_size(NJDNode* node, int size);
void NJDNode_set_chain_rule(NJDNode* node, const char* str);
void NJDNode_set_chain_flag(NJDNode* node, int flag);

/* Appenders: a null field becomes a copy, a null text changes nothing. */
void NJDNode_add_string(NJDNode* node, const char* str);
void NJDNode_add_orig(NJDNode* node, const char* str);
void NJDNode_add_read(NJDNode* node, const char* str);
void NJDNode_add_pron(NJDNode* node, const char* str);
void NJDNode_add_acc(NJDNode* node, int acc);
void NJDNode_add_mora_size(NJDNode* node, int size);

/* Getters, inline: the passes read fields at every word. */
static inline const char* NJDNode_get_string(const NJDNode* node) {
  return node->string != NULL ? node->string : "*";
}
static inline const char* NJDNode_get_pos(const NJDNode* node) {
  return node->pos != NULL ? node->pos : "*";
}
static inline const char* NJDNode_get_pos_group1(const NJDNode* node) {
  return node->pos_group1 != NULL ? node->pos_group1 : "*";
}
static inline const char* NJDNode_get_pos_group2(const NJDNode* node) {
  return node->pos_group2 != NULL ? node->pos_group2 : "*";
}
static inline const char* NJDNode_get_pos_group3(const NJDNode* node) {
  return node->pos_group3 != NULL ? node->pos_group3 : "*";
}
static inline const char* NJDNode_get_ctype(const NJDNode* node) {
  return node->ctype != NULL ? node->ctype : "*";
}
static inline const char* NJDNode_get_cform(const NJDNode* node) {
  return node->cform != NULL ? node->cform : "*";
}
static inline const char* NJDNode_get_orig(const NJDNode* node) {
  return node->orig != NULL ? node->orig : "*";
}
static inline const char* NJDNode_get_read(const NJDNode* node) {
  return node->read != NULL ? node->read : "*";
}
static inline const char* NJDNode_get_pron(const NJDNode* node) {
  return node->pron != NULL ? node->pron : "*";
}
static inline int NJDNode_get_acc(const NJDNode* node) {
  return node->acc;
}
static inline int NJDNode_get_mora_size(const NJDNode* node) {
  return node->mora_size;
}
static inline const char* NJDNode_get_chain_rule(const NJDNode* node) {
  return node->chain_rule != NULL ? node->chain_rule : "*";
}
static inline int NJDNode_get_chain_flag(const NJDNode* node) {
  return node->chain_flag;
}

/* Fills the node from one analyser feature text. A feature that stands for
   several words adds further nodes directly after this one. */
void NJDNode_load(NJDNode* node, const char* str);

/* A new node (malloc'ed, its texts in the same allocation when the feature is
   one word) filled from the feature text as NJDNode_load fills a node, or an
   empty node for NULL. Returns NULL when memory runs out. Freed like any node:
   NJDNode_clear, then free. */
NJDNode* NJDNode_create_loaded(const char* str);

/* The room a node made by NJDNode_create_loaded has at least. */
#define NJD_NODE_ROOM 256

/* NJDNode_create_loaded, reusing the first node of the list *spare (linked
   by next, each cleared but keeping its room) when its room holds the texts. */
NJDNode* NJDNode_create_loaded_reusing(NJDNode** spare, const char* str);

/* NJDNode_create_loaded_reusing for the feature text that joins the
   surface_length bytes at surface, a comma and feature (NULL reads as
   empty), without building that text first. */
NJDNode* NJDNode_create_from_morpheme_reusing(NJDNode** spare, const char* surface,
                                              size_t surface_length, const char* feature);

/* Copies every field but the links from src into dst. */
void NJDNode_copy(NJDNode* dst, const NJDNode* src);

/* Links the chain starting at node between prev and next; returns the last
   node of the chain, or NULL (nothing linked) when a neighbour is missing. */
NJDNode* NJDNode_insert(NJDNode* prev, NJDNode* next, NJDNode* node);

void NJDNode_print(const NJDNode* node);
void NJDNode_fprint(const NJDNode* node, FILE* fp);

/* Appends the node's fields and split_code to the text in buff, which holds
   size bytes. Returns 1, or 0 (buff unchanged) when the result would not fit. */
int NJDNode_sprint(const NJDNode* node, char* buff, size_t size, const char* split_code);

void NJDNode_clear(NJDNode* node);

#ifdef __cplusplus
}
#endif

#endif /* QUORLITH_OPENJTALK_NJD_NODE_H */
