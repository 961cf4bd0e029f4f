#include "jpcommon.h"

#include <stdlib.h>

void JPCommon_initialize(JPCommon* jpcommon) {
  jpcommon->head = NULL;
  jpcommon->tail = NULL;
  jpcommon->label = NULL;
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

void JPCommon_build_label(JPCommon* jpcommon) {
  JPCommonNode* node;
  if (jpcommon->label != NULL) {
    JPCommonLabel_clear(jpcommon->label);
  } else {
    jpcommon->label = malloc(sizeof(JPCommonLabel));
    if (jpcommon->label == NULL) return;
  }
  JPCommonLabel_initialize(jpcommon->label);
  for (node = jpcommon->head; node != NULL; node = node->next)
    JPCommonLabel_push_word(jpcommon->label, JPCommonNode_get_pron(node),
                            JPCommonNode_get_pos(node), JPCommonNode_get_ctype(node),
                            JPCommonNode_get_cform(node), JPCommonNode_get_acc(node),
                            JPCommonNode_get_chain_flag(node));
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

void JPCommon_refresh(JPCommon* jpcommon) {
  JPCommon_clear(jpcommon);
  JPCommon_initialize(jpcommon);
}

void JPCommon_clear(JPCommon* jpcommon) {
  JPCommonNode* node = jpcommon->head;
  while (node != NULL) {
    JPCommonNode* next = node->next;
    JPCommonNode_clear(node);
    free(node);
    node = next;
  }
  if (jpcommon->label != NULL) {
    JPCommonLabel_clear(jpcommon->label);
    free(jpcommon->label);
  }
  JPCommon_initialize(jpcommon);
}
