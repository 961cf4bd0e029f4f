#include "njd2jpcommon.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <threads.h>

#include "frontend_exact_index.h"
#include "jpcommon_label_rule.h"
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

/* The results as the label builder's tables hold them, so that it finds their
   codes by address (a result without a code keeps the rule's text); the nodes
   refer to these texts. Built once. */
static const char* pos_category[NJD2JPCOMMON_POS_LIST_SIZE];
static const char* ctype_category[NJD2JPCOMMON_CTYPE_LIST_SIZE];
static const char* cform_category[NJD2JPCOMMON_CFORM_LIST_SIZE];
static const char* other_pos;      /* "その他" */
static const char* no_conjugation; /* "*" for the conjugation type */
static const char* no_form;        /* "*" for the conjugation form */
static once_flag categories_once = ONCE_FLAG_INIT;

static const char* category_of(const JPCommonLabelCodeRule* list, size_t count, const char* text) {
  size_t i;
  if (text == NULL) return NULL;
  for (i = 0; i < count; i++) {
    if (list[i].name != NULL && strcmp(list[i].name, text) == 0) return list[i].name;
  }
  return text;
}

static void build_categories(void) {
  size_t i;
  for (i = 0; i < NJD2JPCOMMON_POS_LIST_SIZE; i++)
    pos_category[i] =
        category_of(jpcommon_pos_list, jpcommon_pos_list_size, njd2jpcommon_pos_list[i].result);
  for (i = 0; i < NJD2JPCOMMON_CTYPE_LIST_SIZE; i++)
    ctype_category[i] = category_of(jpcommon_ctype_list, jpcommon_ctype_list_size,
                                    njd2jpcommon_ctype_list[i].result);
  for (i = 0; i < NJD2JPCOMMON_CFORM_LIST_SIZE; i++)
    cform_category[i] = category_of(jpcommon_cform_list, jpcommon_cform_list_size,
                                    njd2jpcommon_cform_list[i].result);
  other_pos = category_of(jpcommon_pos_list, jpcommon_pos_list_size, "その他");
  no_conjugation = category_of(jpcommon_ctype_list, jpcommon_ctype_list_size, "*");
  no_form = category_of(jpcommon_cform_list, jpcommon_cform_list_size, "*");
}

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
  if (i >= 0) return pos_category[i];
  fprintf(stderr, "WARNING: convert_pos() in njd2jpcommon: %s %s %s %s are not appropriate POS.\n",
          pos, pos_group1, pos_group2, pos_group3);
  return other_pos;
}

static const char* convert_ctype(const char* ctype) {
  long i = find_ctype_rule(&ctype);
  if (i >= 0) return ctype_category[i];
  fprintf(stderr,
          "WARNING: convert_ctype() in njd2jpcommon: %s is not appropriate conjugation type.\n",
          ctype);
  return no_conjugation;
}

static const char* convert_cform(const char* cform) {
  long i = find_cform_rule(&cform);
  if (i >= 0) return cform_category[i];
  fprintf(stderr,
          "WARNING: convert_cform() in njd2jpcommon: %s is not appropriate conjugation form.\n",
          cform);
  return no_form;
}

void njd2jpcommon(JPCommon* jpcommon, NJD* njd) {
  const NJDNode* inode;
  call_once(&categories_once, build_categories);
  for (inode = njd->head; inode != NULL; inode = inode->next) {
    /* converted one after another: their warnings come in this order */
    const char* pos = convert_pos(NJDNode_get_pos(inode), NJDNode_get_pos_group1(inode),
                                  NJDNode_get_pos_group2(inode), NJDNode_get_pos_group3(inode));
    const char* ctype = convert_ctype(NJDNode_get_ctype(inode));
    const char* cform = convert_cform(NJDNode_get_cform(inode));
    JPCommonNode* jnode = JPCommon_new_node(jpcommon, NJDNode_get_pron(inode), pos, ctype, cform);
    if (jnode == NULL) continue;
    JPCommonNode_set_acc(jnode, NJDNode_get_acc(inode));
    JPCommonNode_set_chain_flag(jnode, NJDNode_get_chain_flag(inode));
    JPCommon_push(jpcommon, jnode);
  }
}
