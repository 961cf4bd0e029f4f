#include "njd2jpcommon.h"

#include <stdlib.h>
#include <string.h>

#include "njd2jpcommon_rule.h"

/* The label category of a part of speech; warns and gives "その他" for one
   without a rule. */
static const char* convert_pos(const char* pos, const char* pos_group1, const char* pos_group2,
                               const char* pos_group3) {
  size_t i;
  for (i = 0; i < njd2jpcommon_pos_list_size; i++) {
    const NJD2JPCommonPosRule* rule = &njd2jpcommon_pos_list[i];
    if (strcmp(rule->pos, pos) == 0 && strcmp(rule->pos_group1, pos_group1) == 0 &&
        strcmp(rule->pos_group2, pos_group2) == 0 && strcmp(rule->pos_group3, pos_group3) == 0)
      return rule->result;
  }
  fprintf(stderr, "WARNING: convert_pos() in njd2jpcommon: %s %s %s %s are not appropriate POS.\n",
          pos, pos_group1, pos_group2, pos_group3);
  return "その他";
}

static const char* find_rule(const NJD2JPCommonRule* list, size_t size, const char* input) {
  size_t i;
  for (i = 0; i < size; i++)
    if (strcmp(list[i].input, input) == 0) return list[i].result;
  return NULL;
}

static const char* convert_ctype(const char* ctype) {
  const char* result = find_rule(njd2jpcommon_ctype_list, njd2jpcommon_ctype_list_size, ctype);
  if (result != NULL) return result;
  fprintf(stderr,
          "WARNING: convert_ctype() in njd2jpcommon: %s is not appropriate conjugation type.\n",
          ctype);
  return "*";
}

static const char* convert_cform(const char* cform) {
  const char* result = find_rule(njd2jpcommon_cform_list, njd2jpcommon_cform_list_size, cform);
  if (result != NULL) return result;
  fprintf(stderr,
          "WARNING: convert_cform() in njd2jpcommon: %s is not appropriate conjugation form.\n",
          cform);
  return "*";
}

void njd2jpcommon(JPCommon* jpcommon, NJD* njd) {
  const NJDNode* inode;
  for (inode = njd->head; inode != NULL; inode = inode->next) {
    JPCommonNode* jnode = malloc(sizeof(JPCommonNode));
    if (jnode == NULL) continue;
    JPCommonNode_initialize(jnode);
    JPCommonNode_set_pron(jnode, NJDNode_get_pron(inode));
    JPCommonNode_set_pos(jnode,
                         convert_pos(NJDNode_get_pos(inode), NJDNode_get_pos_group1(inode),
                                     NJDNode_get_pos_group2(inode), NJDNode_get_pos_group3(inode)));
    JPCommonNode_set_ctype(jnode, convert_ctype(NJDNode_get_ctype(inode)));
    JPCommonNode_set_cform(jnode, convert_cform(NJDNode_get_cform(inode)));
    JPCommonNode_set_acc(jnode, NJDNode_get_acc(inode));
    JPCommonNode_set_chain_flag(jnode, NJDNode_get_chain_flag(inode));
    JPCommon_push(jpcommon, jnode);
  }
}
