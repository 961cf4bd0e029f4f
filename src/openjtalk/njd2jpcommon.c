#include "njd2jpcommon.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <threads.h>

#include "jpcommon_label_rule.h"
#include "jpcommon_label_table.h"
#include "njd2jpcommon_rule.h"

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

/* Up to the first three bytes of text, with the terminator when it comes
   sooner: a text of up to two bytes has a head of its own, a longer one
   shares its head only with texts that begin with the same three bytes. */
static uint32_t text_head(const char* text) {
  const unsigned char* s = (const unsigned char*)text;
  uint32_t head = s[0];
  if (s[0] != 0) {
    head = head << 8 | s[1];
    if (s[1] != 0) head = head << 8 | s[2];
  }
  return head;
}

/* What follows the head of a table text, or NULL for a text of up to two
   bytes, which its head holds whole. */
static const char* rest_of(const char* text) {
  return text[0] != '\0' && text[1] != '\0' && text[2] != '\0' ? text + 3 : NULL;
}

/* Whether text, whose head equals that of a table text with this rest, is
   that table text. */
static int same_rest(const char* rest, const char* text) {
  size_t i;
  if (rest == NULL) return 1;
  text += 3; /* the equal heads are three bytes of text */
  for (i = 0; rest[i] == text[i]; i++) {
    if (rest[i] == '\0') return 1;
  }
  return 0;
}

/* ---- part of speech ---- */

/* The part-of-speech rules by the heads of their four texts, where the rows
   differ nearly always; a candidate is then compared on from its heads. Open
   addressing, at most half full. */
#define POS_FIELDS 4
#define POS_SLOT_BITS 8
#define POS_SLOTS (1u << POS_SLOT_BITS)
_Static_assert(2 * NJD2JPCOMMON_POS_LIST_SIZE <= POS_SLOTS && NJD2JPCOMMON_POS_LIST_SIZE < 255,
               "the slots hold the part-of-speech rows");
typedef struct {
  uint32_t head[POS_FIELDS];
  const char* rest[POS_FIELDS];
} PosKey;
static unsigned char pos_slots[POS_SLOTS]; /* row + 1, 0 for an empty slot */
static PosKey pos_keys[NJD2JPCOMMON_POS_LIST_SIZE];

static size_t pos_slot(const uint32_t* head) {
  uint32_t h = head[0] * 0x9E3779B1u;
  h = (h ^ head[1]) * 0x85EBCA77u;
  h = (h ^ head[2]) * 0xC2B2AE3Du;
  h = (h ^ head[3]) * 0x27D4EB2Fu;
  return h >> (32 - POS_SLOT_BITS);
}

/* The first row in table order with these texts, whose heads are head, or -1. */
static long find_pos_key(const uint32_t* head, const char* const* text) {
  size_t slot = pos_slot(head);
  for (; pos_slots[slot] != 0; slot = (slot + 1) % POS_SLOTS) {
    const size_t row = pos_slots[slot] - 1u;
    const PosKey* k = &pos_keys[row];
    if (k->head[0] == head[0] && k->head[1] == head[1] && k->head[2] == head[2] &&
        k->head[3] == head[3] && same_rest(k->rest[0], text[0]) && same_rest(k->rest[1], text[1]) &&
        same_rest(k->rest[2], text[2]) && same_rest(k->rest[3], text[3]))
      return (long)row;
  }
  return -1;
}

static long find_pos_rule(const char* pos, const char* pos_group1, const char* pos_group2,
                          const char* pos_group3) {
  const char* text[POS_FIELDS];
  uint32_t head[POS_FIELDS];
  text[0] = pos;
  text[1] = pos_group1;
  text[2] = pos_group2;
  text[3] = pos_group3;
  head[0] = text_head(pos);
  head[1] = text_head(pos_group1);
  head[2] = text_head(pos_group2);
  head[3] = text_head(pos_group3);
  return find_pos_key(head, text);
}

static void build_pos_index(void) {
  size_t i, f;
  for (i = 0; i < NJD2JPCOMMON_POS_LIST_SIZE; i++) {
    const NJD2JPCommonPosRule* r = &njd2jpcommon_pos_list[i];
    const char* text[POS_FIELDS];
    PosKey* k = &pos_keys[i];
    /* A null text in the table equals nothing: its row is never found. */
    if (r->pos == NULL || r->pos_group1 == NULL || r->pos_group2 == NULL || r->pos_group3 == NULL)
      continue;
    text[0] = r->pos;
    text[1] = r->pos_group1;
    text[2] = r->pos_group2;
    text[3] = r->pos_group3;
    for (f = 0; f < POS_FIELDS; f++) {
      k->head[f] = text_head(text[f]);
      k->rest[f] = rest_of(text[f]);
    }
    /* An earlier row with the same texts keeps the slot. */
    if (find_pos_key(k->head, text) >= 0) continue;
    {
      size_t slot = pos_slot(k->head);
      while (pos_slots[slot] != 0) slot = (slot + 1) % POS_SLOTS;
      pos_slots[slot] = (unsigned char)(i + 1);
    }
  }
}

/* ---- conjugation type and form ---- */

/* The rows of one conjugation table by a hash of the text's length and its
   first and last bytes (many rows begin alike), a candidate then compared
   whole. Open addressing, at most half full. */
#define CONJUGATION_SLOT_BITS 7
#define CONJUGATION_SLOTS (1u << CONJUGATION_SLOT_BITS)
_Static_assert(2 * NJD2JPCOMMON_CTYPE_LIST_SIZE <= CONJUGATION_SLOTS &&
                   2 * NJD2JPCOMMON_CFORM_LIST_SIZE <= CONJUGATION_SLOTS,
               "the slots hold the conjugation rows");
typedef struct {
  uint32_t hash[CONJUGATION_SLOTS];
  unsigned char row[CONJUGATION_SLOTS]; /* row + 1, 0 for an empty slot */
  const NJD2JPCommonRule* list;
} ConjugationIndex;
static ConjugationIndex ctype_index, cform_index;

static uint32_t conjugation_hash(const char* text, size_t size) {
  const unsigned char* s = (const unsigned char*)text;
  uint32_t h = (uint32_t)size * 0x9E3779B1u;
  if (size >= 3) {
    h = (h ^ ((uint32_t)s[0] << 16 | (uint32_t)s[1] << 8 | s[2])) * 0x85EBCA77u;
    h = (h ^ ((uint32_t)s[size - 3] << 16 | (uint32_t)s[size - 2] << 8 | s[size - 1])) *
        0xC2B2AE3Du;
  } else if (size > 0) {
    h = (h ^ ((uint32_t)s[0] << 8 | s[size - 1])) * 0x85EBCA77u;
  }
  return h ^ (h >> 16);
}

/* The first row in table order whose input is text, or -1. */
static long find_conjugation(const ConjugationIndex* index, const char* text) {
  const size_t size = strlen(text);
  const uint32_t hash = conjugation_hash(text, size);
  size_t slot = hash >> (32 - CONJUGATION_SLOT_BITS);
  for (; index->row[slot] != 0; slot = (slot + 1) % CONJUGATION_SLOTS) {
    if (index->hash[slot] == hash) {
      const size_t row = index->row[slot] - 1u;
      if (memcmp(index->list[row].input, text, size + 1) == 0) return (long)row;
    }
  }
  return -1;
}

static void build_conjugation_index(ConjugationIndex* index, const NJD2JPCommonRule* list,
                                    size_t count) {
  size_t i;
  index->list = list;
  for (i = 0; i < count; i++) {
    const char* input = list[i].input;
    size_t slot;
    uint32_t hash;
    if (input == NULL) continue;                       /* equals nothing */
    if (find_conjugation(index, input) >= 0) continue; /* an earlier row keeps it */
    hash = conjugation_hash(input, strlen(input));
    slot = hash >> (32 - CONJUGATION_SLOT_BITS);
    while (index->row[slot] != 0) slot = (slot + 1) % CONJUGATION_SLOTS;
    index->hash[slot] = hash;
    index->row[slot] = (unsigned char)(i + 1);
  }
}

/* The rows of "*", the usual conjugation type and form, or -1. */
static long star_ctype_row;
static long star_cform_row;

static int is_star(const char* text) {
  return text[0] == '*' && text[1] == '\0';
}

/* The name of the label table's row for text (found by find), or text itself. */
static const char* category_of(const JPCommonLabelCodeRule* list, long (*find)(const char*),
                               const char* text) {
  long row;
  if (text == NULL) return NULL;
  row = find(text);
  return row >= 0 ? list[row].name : text;
}

static void build_tables(void) {
  static const char kStar[] = "*";
  size_t i;
  build_pos_index();
  build_conjugation_index(&ctype_index, njd2jpcommon_ctype_list, njd2jpcommon_ctype_list_size);
  build_conjugation_index(&cform_index, njd2jpcommon_cform_list, njd2jpcommon_cform_list_size);
  star_ctype_row = find_conjugation(&ctype_index, kStar);
  star_cform_row = find_conjugation(&cform_index, kStar);
  for (i = 0; i < NJD2JPCOMMON_POS_LIST_SIZE; i++)
    pos_category[i] = category_of(jpcommon_pos_list, JPCommonLabelTable_find_pos,
                                  njd2jpcommon_pos_list[i].result);
  for (i = 0; i < NJD2JPCOMMON_CTYPE_LIST_SIZE; i++)
    ctype_category[i] = category_of(jpcommon_ctype_list, JPCommonLabelTable_find_ctype,
                                    njd2jpcommon_ctype_list[i].result);
  for (i = 0; i < NJD2JPCOMMON_CFORM_LIST_SIZE; i++)
    cform_category[i] = category_of(jpcommon_cform_list, JPCommonLabelTable_find_cform,
                                    njd2jpcommon_cform_list[i].result);
  other_pos = category_of(jpcommon_pos_list, JPCommonLabelTable_find_pos, "その他");
  no_conjugation = category_of(jpcommon_ctype_list, JPCommonLabelTable_find_ctype, "*");
  no_form = category_of(jpcommon_cform_list, JPCommonLabelTable_find_cform, "*");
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
  long i = star_ctype_row >= 0 && is_star(ctype) ? star_ctype_row
                                                 : find_conjugation(&ctype_index, ctype);
  if (i >= 0) return ctype_category[i];
  fprintf(stderr,
          "WARNING: convert_ctype() in njd2jpcommon: %s is not appropriate conjugation type.\n",
          ctype);
  return no_conjugation;
}

static const char* convert_cform(const char* cform) {
  long i = star_cform_row >= 0 && is_star(cform) ? star_cform_row
                                                 : find_conjugation(&cform_index, cform);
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
    jnode->acc = NJDNode_get_acc(inode); /* as the setters store them */
    jnode->chain_flag = NJDNode_get_chain_flag(inode);
    JPCommon_push(jpcommon, jnode);
  }
}
