/* The NJD word list: a doubly linked list of NJDNode records. */
#ifndef QUORLITH_OPENJTALK_NJD_H
#define QUORLITH_OPENJTALK_NJD_H

#include <stddef.h>
#include <stdio.h>

#include "njd_node.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The list owns its nodes; head and tail are null for an empty list. */
typedef struct _NJD {
  NJDNode* head;
  NJDNode* tail;
  NJDNode* spare; /* cleared nodes NJD_refresh kept for mecab2njd to reuse */
} NJD;

void NJD_initialize(NJD* njd);

/* Builds nodes from text in the NJDNode_fprint layout. */
void NJD_load(NJD* njd, const char* str);
void NJD_load_from_fp(NJD* njd, FILE* fp);

int NJD_get_size(const NJD* njd);

/* Appends the chain starting at node (allocated with malloc; the list takes it). */
void NJD_push_node(NJD* njd, NJDNode* node);

/* Unlinks and frees node; returns its successor or NULL. */
NJDNode* NJD_remove_node(NJD* njd, NJDNode* node);

/* Removes every node whose pron reads "*". */
void NJD_remove_silent_node(NJD* njd);

void NJD_print(const NJD* njd);
void NJD_fprint(const NJD* njd, FILE* fp);

/* Empties buff, then appends every node as NJDNode_sprint does. Returns 1, or 0
   when the text would not fit into size bytes (buff then holds the nodes that fit). */
int NJD_sprint(const NJD* njd, char* buff, size_t size, const char* split_code);

/* Empties the list, keeping the nodes mecab2njd can reuse. */
void NJD_refresh(NJD* njd);
/* Empties the list and frees every node. */
void NJD_clear(NJD* njd);

/* One node per analyser feature text (more for a multi-word feature), pushed in order. */
void mecab2njd(NJD* njd, char** feature, int size);

/* Pushes the nodes mecab2njd makes of the feature text that joins the
   surface_length bytes at surface, a comma and feature (NULL reads as empty).
   Returns 1, or 0 when memory runs out (nothing pushed). */
int NJD_push_morpheme(NJD* njd, const char* surface, size_t surface_length, const char* feature);

#ifdef __cplusplus
}
#endif

#endif /* QUORLITH_OPENJTALK_NJD_H */
