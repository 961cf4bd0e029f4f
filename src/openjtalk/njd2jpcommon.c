#include "njd2jpcommon.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "frontend_exact_index.h"
#include "njd2jpcommon_rule.h"

/* The four texts of a part-of-speech rule are one key. */
_Static_assert(offsetof(NJD2JPCommonPosRule, pos_group3) ==
                   offsetof(NJD2JPCommonPosRule, pos) + 3 * sizeof(const char*),
               "part-of-speech fields lie side by side");

FRONTEND_EXACT_LOOKUP(find_pos_rule, &njd2jpcommon_pos_list[0].pos, sizeof(NJD2JPCommonPosRule),
                      njd2jpcommon_pos_list_size, 4)
FRONTEND_EXACT_LOOKUP(find_ctype_rule, &njd2jpcommon_ctype_list[0].input, sizeof(NJD2JPCommonRule),
                      njd2jpcommon_ctype_list_size, 1)
FRONTEND_EXACT_LOOKUP(find_cform_rule, &njd2jpcommon_cform_list[0].input, sizeof(NJD2JPCommonRule),
                      njd2jpcommon_cform_list_size, 1)

/* The label category of a part of speech; warns and gives "その他" for one
   without a rule. */
static const char* convert_pos(const char* pos, const char* pos_group1, const char* pos_group2,
                               const char* pos_group3) {
  const char* key[4];
  long i;
  key[0] = pos;
  key[1] = pos_group1;
  key[2] = pos_group2;
  key[3] = pos_group3;
  i = find_pos_rule(key);
  if (i >= 0) return njd2jpcommon_pos_list[i].result;
  fprintf(stderr, "WARNING: convert_pos() in njd2jpcommon: %s %s %s %s are not appropriate POS.\n",
          pos, pos_group1, pos_group2, pos_group3);
  return "その他";
}

static const char* convert_ctype(const char* ctype) {
  long i = find_ctype_rule(&ctype);
  if (i >= 0) return njd2jpcommon_ctype_list[i].result;
  fprintf(stderr,
          "WARNING: convert_ctype() in njd2jpcommon: %s is not appropriate conjugation type.\n",
          ctype);
  return "*";
}

static const char* convert_cform(const char* cform) {
  long i = find_cform_rule(&cform);
  if (i >= 0) return njd2jpcommon_cform_list[i].result;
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
    { /* converted one after another: their warnings come in this order */
      const char* pos = convert_pos(NJDNode_get_pos(inode), NJDNode_get_pos_group1(inode),
                                    NJDNode_get_pos_group2(inode), NJDNode_get_pos_group3(inode));
      const char* ctype = convert_ctype(NJDNode_get_ctype(inode));
      const char* cform = convert_cform(NJDNode_get_cform(inode));
      JPCommonNode_set_texts(jnode, NJDNode_get_pron(inode), pos, ctype, cform);
    }
    JPCommonNode_set_acc(jnode, NJDNode_get_acc(inode));
    JPCommonNode_set_chain_flag(jnode, NJDNode_get_chain_flag(inode));
    JPCommon_push(jpcommon, jnode);
  }
}
