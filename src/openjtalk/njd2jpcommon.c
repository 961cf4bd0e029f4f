#include "njd2jpcommon.h"

#include <stdlib.h>
#include <string.h>

#include "njd2jpcommon_rule.h"

#define NJD2JPCOMMON_BUFFER_SIZE 1024

static void copy_result(char* buff, const char* text) {
  size_t size = strlen(text);
  if (size >= NJD2JPCOMMON_BUFFER_SIZE) size = NJD2JPCOMMON_BUFFER_SIZE - 1;
  memcpy(buff, text, size);
  buff[size] = '\0';
}

static void convert_pos(char* buff, const char* pos, const char* pos_group1, const char* pos_group2,
                        const char* pos_group3) {
  size_t i;
  for (i = 0; i < njd2jpcommon_pos_list_size; i++) {
    const NJD2JPCommonPosRule* rule = &njd2jpcommon_pos_list[i];
    if (strcmp(rule->pos, pos) == 0 && strcmp(rule->pos_group1, pos_group1) == 0 &&
        strcmp(rule->pos_group2, pos_group2) == 0 && strcmp(rule->pos_group3, pos_group3) == 0) {
      copy_result(buff, rule->result);
      return;
    }
  }
  fprintf(stderr, "WARNING: convert_pos() in njd2jpcommon: %s %s %s %s are not appropriate POS.\n",
          pos, pos_group1, pos_group2, pos_group3);
  copy_result(buff, "その他");
}

static const char* find_rule(const NJD2JPCommonRule* list, size_t size, const char* input) {
  size_t i;
  for (i = 0; i < size; i++)
    if (strcmp(list[i].input, input) == 0) return list[i].result;
  return NULL;
}

static void convert_ctype(char* buff, const char* ctype) {
  const char* result = find_rule(njd2jpcommon_ctype_list, njd2jpcommon_ctype_list_size, ctype);
  if (result == NULL) {
    fprintf(stderr,
            "WARNING: convert_ctype() in njd2jpcommon: %s is not appropriate conjugation type.\n",
            ctype);
    result = "*";
  }
  copy_result(buff, result);
}

static void convert_cform(char* buff, const char* cform) {
  const char* result = find_rule(njd2jpcommon_cform_list, njd2jpcommon_cform_list_size, cform);
  if (result == NULL) {
    fprintf(stderr,
            "WARNING: convert_cform() in njd2jpcommon: %s is not appropriate conjugation form.\n",
            cform);
    result = "*";
  }
  copy_result(buff, result);
}

void njd2jpcommon(JPCommon* jpcommon, NJD* njd) {
  char buff[NJD2JPCOMMON_BUFFER_SIZE];
  const NJDNode* inode;
  for (inode = njd->head; inode != NULL; inode = inode->next) {
    JPCommonNode* jnode = malloc(sizeof(JPCommonNode));
    if (jnode == NULL) continue;
    JPCommonNode_initialize(jnode);
    JPCommonNode_set_pron(jnode, NJDNode_get_pron(inode));
    convert_pos(buff, NJDNode_get_pos(inode), NJDNode_get_pos_group1(inode),
                NJDNode_get_pos_group2(inode), NJDNode_get_pos_group3(inode));
    JPCommonNode_set_pos(jnode, buff);
    convert_ctype(buff, NJDNode_get_ctype(inode));
    JPCommonNode_set_ctype(jnode, buff);
    convert_cform(buff, NJDNode_get_cform(inode));
    JPCommonNode_set_cform(jnode, buff);
    JPCommonNode_set_acc(jnode, NJDNode_get_acc(inode));
    JPCommonNode_set_chain_flag(jnode, NJDNode_get_chain_flag(inode));
    JPCommon_push(jpcommon, jnode);
  }
}
