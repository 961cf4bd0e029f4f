#include "jpcommon.h"

#include <stdlib.h>
#include <string.h>

#include "jpcommon_arena.h"

void JPCommon_initialize(JPCommon* jpcommon) {
  jpcommon->head = NULL;
  jpcommon->tail = NULL;
  jpcommon->label = NULL;
  jpcommon->arena = NULL;
}

void JPCommon_push(JPCommon* jpcommon, JPCommonNode* node) {
  node->prev = jpcommon->tail;
  node->next = NULL;
  if (jpcommon->tail != NULL)
    jpcommon->tail->next = node;
  else
    jpcommon->head = node;
  jpcommon->tail = node;
}

JPCommonNode* JPCommon_new_node(JPCommon* jpcommon, const char* pron, const char* pos,
                                const char* ctype, const char* cform) {
  size_t pron_size = strlen(pron) + 1;
  JPCommonNode* node = JPCommonArena_alloc(&jpcommon->arena, sizeof(*node) + pron_size);
  char* copy;
  if (node == NULL) return NULL;
  copy = (char*)(node + 1);
  memcpy(copy, pron, pron_size);
  /* As JPCommonNode_initialize_referring leaves it. */
  node->pron = copy;
  node->pos = pos;
  node->ctype = ctype;
  node->cform = cform;
  node->acc = 0;
  node->chain_flag = -1;
  node->texts = NULL;
  node->in_texts = JPCOMMON_NODE_ALL_TEXTS;
  node->in_jpcommon = 1;
  node->prev = NULL;
  node->next = NULL;
  return node;
}

/* A node's text as JPCommonNode's getters give it. */
static const char* text_of(const char* field) {
  return field != NULL ? field : "*";
}

void JPCommon_build_label(JPCommon* jpcommon) {
  JPCommonNode* node;
  if (jpcommon->label != NULL) {
    JPCommonLabel_refresh(jpcommon->label);
  } else {
    jpcommon->label = malloc(sizeof(JPCommonLabel));
    if (jpcommon->label == NULL) return;
    JPCommonLabel_initialize(jpcommon->label);
  }
  /* The fields as the getters read them. */
  for (node = jpcommon->head; node != NULL; node = node->next)
    JPCommonLabel_push_word(jpcommon->label, text_of(node->pron), text_of(node->pos),
                            text_of(node->ctype), text_of(node->cform), node->acc,
                            node->chain_flag);
}

void JPCommon_make_label(JPCommon* jpcommon) {
  JPCommon_build_label(jpcommon);
  if (jpcommon->label != NULL) JPCommonLabel_make(jpcommon->label);
}

int JPCommon_get_label_size(JPCommon* jpcommon) {
  return jpcommon->label != NULL ? JPCommonLabel_get_size(jpcommon->label) : 0;
}

char** JPCommon_get_label_feature(JPCommon* jpcommon) {
  return jpcommon->label != NULL ? JPCommonLabel_get_feature(jpcommon->label) : NULL;
}

void JPCommon_print(JPCommon* jpcommon) {
  JPCommon_fprint(jpcommon, stdout);
}

void JPCommon_fprint(JPCommon* jpcommon, FILE* fp) {
  JPCommonNode* node;
  for (node = jpcommon->head; node != NULL; node = node->next) JPCommonNode_fprint(node, fp);
}

/* Clears every node and frees those pushed from outside. A node in the
   storage that refers to all its texts holds nothing to free: the storage
   goes as a whole. */
static void clear_nodes(JPCommon* jpcommon) {
  JPCommonNode* node = jpcommon->head;
  while (node != NULL) {
    JPCommonNode* next = node->next;
    if (!node->in_jpcommon) {
      JPCommonNode_clear(node);
      free(node);
    } else if (!JPCommonNode_refers_to_all_texts(node)) {
      JPCommonNode_clear(node);
    }
    node = next;
  }
  jpcommon->head = NULL;
  jpcommon->tail = NULL;
}

/* As clearing and initializing, but keeping the label record and part of the
   storage for the next text. */
void JPCommon_refresh(JPCommon* jpcommon) {
  clear_nodes(jpcommon);
  JPCommonArena_reset(&jpcommon->arena);
  if (jpcommon->label != NULL) JPCommonLabel_refresh(jpcommon->label);
}

void JPCommon_clear(JPCommon* jpcommon) {
  clear_nodes(jpcommon);
  JPCommonArena_free(&jpcommon->arena);
  if (jpcommon->label != NULL) {
    JPCommonLabel_clear(jpcommon->label);
    free(jpcommon->label);
  }
  JPCommon_initialize(jpcommon);
}
