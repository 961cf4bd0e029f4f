#include "jpcommon_node.h"

#include <stdlib.h>
#include <string.h>

#include "frontend_text.h"

static void set_text(char** field, const char* str) {
  char* copy = str != NULL ? frontend_copy_text(str) : NULL;
  free(*field);
  *field = copy;
}

static const char* get_text(const char* field) {
  return field != NULL ? field : "*";
}

void JPCommonNode_initialize(JPCommonNode* node) {
  node->pron = NULL;
  node->pos = NULL;
  node->ctype = NULL;
  node->cform = NULL;
  node->acc = 0;
  node->chain_flag = -1;
  node->prev = NULL;
  node->next = NULL;
}

void JPCommonNode_set_pron(JPCommonNode* node, const char* str) {
  set_text(&node->pron, str);
}

void JPCommonNode_set_pos(JPCommonNode* node, const char* str) {
  set_text(&node->pos, str);
}

void JPCommonNode_set_ctype(JPCommonNode* node, const char* str) {
  set_text(&node->ctype, str);
}

void JPCommonNode_set_cform(JPCommonNode* node, const char* str) {
  set_text(&node->cform, str);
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

void JPCommonNode_clear(JPCommonNode* node) {
  free(node->pron);
  free(node->pos);
  free(node->ctype);
  free(node->cform);
  JPCommonNode_initialize(node);
}
