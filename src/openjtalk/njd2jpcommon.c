#include "njd2jpcommon.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <threads.h>

#include "frontend_exact_index.h"
#include "jpcommon_label_rule.h"
#include "njd2jpcommon_rule.h"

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
static once_flag tables_once = ONCE_FLAG_INIT;

/* The part-of-speech rules by the first bytes of their four texts, where the
   rows differ nearly always; a candidate is then compared whole. Open
   addressing, at most half full. */
#define POS_SLOT_BITS 8
#define POS_SLOTS (1u << POS_SLOT_BITS)
_Static_assert(2 * NJD2JPCOMMON_POS_LIST_SIZE <= POS_SLOTS && NJD2JPCOMMON_POS_LIST_SIZE < 255,
               "the slots hold the part-of-speech rows");
static unsigned char pos_slots[POS_SLOTS]; /* row + 1, 0 for an empty slot */

/* The rows of "*", the usual conjugation type and form, or -1. */
static long star_ctype_row;
static long star_cform_row;

/* Up to the first three bytes of text. */
static uint32_t text_head(const char* text) {
  const unsigned char* s = (const unsigned char*)text;
  uint32_t head = s[0];
  if (s[0] != 0) {
    head = head << 8 | s[1];
    if (s[1] != 0) head = head << 8 | s[2];
  }
  return head;
}

static size_t pos_slot(const char* pos, const char* pos_group1, const char* pos_group2,
                       const char* pos_group3) {
  uint32_t h = text_head(pos) * 0x9E3779B1u;
  h = (h ^ text_head(pos_group1)) * 0x85EBCA77u;
  h = (h ^ text_head(pos_group2)) * 0xC2B2AE3Du;
  h = (h ^ text_head(pos_group3)) * 0x27D4EB2Fu;
  return h >> (32 - POS_SLOT_BITS);
}

/* Whether row's four texts equal these; a null text in the table equals nothing. */
static int pos_rule_matches(size_t row, const char* pos, const char* pos_group1,
                            const char* pos_group2, const char* pos_group3) {
  const NJD2JPCommonPosRule* r = &njd2jpcommon_pos_list[row];
  return r->pos != NULL && r->pos_group1 != NULL && r->pos_group2 != NULL &&
         r->pos_group3 != NULL && strcmp(r->pos, pos) == 0 &&
         strcmp(r->pos_group1, pos_group1) == 0 && strcmp(r->pos_group2, pos_group2) == 0 &&
         strcmp(r->pos_group3, pos_group3) == 0;
}

/* The first row in table order with these texts, or -1. */
static long find_pos_rule(const char* pos, const char* pos_group1, const char* pos_group2,
                          const char* pos_group3) {
  size_t slot = pos_slot(pos, pos_group1, pos_group2, pos_group3);
  for (; pos_slots[slot] != 0; slot = (slot + 1) % POS_SLOTS) {
    size_t row = pos_slots[slot] - 1u;
    if (pos_rule_matches(row, pos, pos_group1, pos_group2, pos_group3)) return (long)row;
  }
  return -1;
}

static void build_pos_index(void) {
  size_t i;
  for (i = 0; i < NJD2JPCOMMON_POS_LIST_SIZE; i++) {
    const NJD2JPCommonPosRule* r = &njd2jpcommon_pos_list[i];
    if (r->pos == NULL || r->pos_group1 == NULL || r->pos_group2 == NULL || r->pos_group3 == NULL)
      continue;
    /* An earlier row with the same texts keeps the slot. */
    if (find_pos_rule(r->pos, r->pos_group1, r->pos_group2, r->pos_group3) >= 0) continue;
    {
      size_t slot = pos_slot(r->pos, r->pos_group1, r->pos_group2, r->pos_group3);
      while (pos_slots[slot] != 0) slot = (slot + 1) % POS_SLOTS;
      pos_slots[slot] = (unsigned char)(i + 1);
    }
  }
}

static int is_star(const char* text) {
  return text[0] == '*' && text[1] == '\0';
}

static const char* category_of(const JPCommonLabelCodeRule* list, size_t count, const char* text) {
  size_t i;
  if (text == NULL) return NULL;
  for (i = 0; i < count; i++) {
    if (list[i].name != NULL && strcmp(list[i].name, text) == 0) return list[i].name;
  }
  return text;
}

static void build_tables(void) {
  static const char* const kStar = "*";
  size_t i;
  build_pos_index();
  star_ctype_row = find_ctype_rule(&kStar);
  star_cform_row = find_cform_rule(&kStar);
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
  long i = find_pos_rule(pos, pos_group1, pos_group2, pos_group3);
  if (i >= 0) return pos_category[i];
  fprintf(stderr, "WARNING: convert_pos() in njd2jpcommon: %s %s %s %s are not appropriate POS.\n",
          pos, pos_group1, pos_group2, pos_group3);
  return other_pos;
}

static const char* convert_ctype(const char* ctype) {
  long i = star_ctype_row >= 0 && is_star(ctype) ? star_ctype_row : find_ctype_rule(&ctype);
  if (i >= 0) return ctype_category[i];
  fprintf(stderr,
          "WARNING: convert_ctype() in njd2jpcommon: %s is not appropriate conjugation type.\n",
          ctype);
  return no_conjugation;
}

static const char* convert_cform(const char* cform) {
  long i = star_cform_row >= 0 && is_star(cform) ? star_cform_row : find_cform_rule(&cform);
  if (i >= 0) return cform_category[i];
  fprintf(stderr,
          "WARNING: convert_cform() in njd2jpcommon: %s is not appropriate conjugation form.\n",
          cform);
  return no_form;
}

void njd2jpcommon(JPCommon* jpcommon, NJD* njd) {
  const NJDNode* inode;
  call_once(&tables_once, build_tables);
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
