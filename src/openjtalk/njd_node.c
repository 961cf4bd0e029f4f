#include "njd_node.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "frontend_text.h"
#include "njd_parse_int.h"

#define NJD_NODE_FIELD_SIZE 1024

/* ---- texts ---- */

/* The text fields in order; bit k of in_texts belongs to field k. */
enum {
  FIELD_STRING,
  FIELD_POS,
  FIELD_POS_GROUP1,
  FIELD_POS_GROUP2,
  FIELD_POS_GROUP3,
  FIELD_CTYPE,
  FIELD_CFORM,
  FIELD_ORIG,
  FIELD_READ,
  FIELD_PRON,
  FIELD_CHAIN_RULE,
  FIELD_COUNT
};

static char** field_at(NJDNode* node, int k) {
  switch (k) {
    case FIELD_STRING:
      return &node->string;
    case FIELD_POS:
      return &node->pos;
    case FIELD_POS_GROUP1:
      return &node->pos_group1;
    case FIELD_POS_GROUP2:
      return &node->pos_group2;
    case FIELD_POS_GROUP3:
      return &node->pos_group3;
    case FIELD_CTYPE:
      return &node->ctype;
    case FIELD_CFORM:
      return &node->cform;
    case FIELD_ORIG:
      return &node->orig;
    case FIELD_READ:
      return &node->read;
    case FIELD_PRON:
      return &node->pron;
    default:
      return &node->chain_rule;
  }
}

/* Drops field k's text. */
static void release_text(NJDNode* node, int k) {
  char** field = field_at(node, k);
  if ((node->in_texts & (1u << k)) == 0) free(*field);
  node->in_texts &= ~(1u << k);
  *field = NULL;
}

/* Replaces field k with a copy of str; null or the empty text stores null.
   str may point into the field. */
static void set_text(NJDNode* node, int k, const char* str) {
  char* copy = str != NULL && str[0] != '\0' ? frontend_copy_text(str) : NULL;
  release_text(node, k);
  *field_at(node, k) = copy;
}

/* Appends str to field k. str may point into the field. */
static void add_text(NJDNode* node, int k, const char* str) {
  char* field;
  size_t old_length, length;
  char* joined;
  if (str == NULL) return;
  field = *field_at(node, k);
  if (field == NULL) {
    set_text(node, k, str);
    return;
  }
  old_length = strlen(field);
  length = strlen(str);
  joined = (char*)malloc(old_length + length + 1);
  if (joined == NULL) return;
  memcpy(joined, field, old_length);
  memcpy(joined + old_length, str, length + 1);
  release_text(node, k);
  *field_at(node, k) = joined;
}

static const char* text_or_star(const char* text) {
  return text != NULL ? text : "*";
}

/* Saturating int sum. */
static int add_int(int a, int b) {
  long long sum = (long long)a + (long long)b;
  if (sum > INT_MAX) return INT_MAX;
  if (sum < INT_MIN) return INT_MIN;
  return (int)sum;
}

/* ---- node operations ---- */

void NJDNode_initialize(NJDNode* node) {
  node->string = NULL;
  node->pos = NULL;
  node->pos_group1 = NULL;
  node->pos_group2 = NULL;
  node->pos_group3 = NULL;
  node->ctype = NULL;
  node->cform = NULL;
  node->orig = NULL;
  node->read = NULL;
  node->pron = NULL;
  node->acc = 0;
  node->mora_size = 0;
  node->chain_rule = NULL;
  node->chain_flag = -1;
  node->texts = NULL;
  node->in_texts = 0;
  node->prev = NULL;
  node->next = NULL;
}

void NJDNode_set_string(NJDNode* node, const char* str) {
  set_text(node, FIELD_STRING, str);
}
void NJDNode_set_pos(NJDNode* node, const char* str) {
  set_text(node, FIELD_POS, str);
}
void NJDNode_set_pos_group1(NJDNode* node, const char* str) {
  set_text(node, FIELD_POS_GROUP1, str);
}
void NJDNode_set_pos_group2(NJDNode* node, const char* str) {
  set_text(node, FIELD_POS_GROUP2, str);
}
void NJDNode_set_pos_group3(NJDNode* node, const char* str) {
  set_text(node, FIELD_POS_GROUP3, str);
}
void NJDNode_set_ctype(NJDNode* node, const char* str) {
  set_text(node, FIELD_CTYPE, str);
}
void NJDNode_set_cform(NJDNode* node, const char* str) {
  set_text(node, FIELD_CFORM, str);
}
void NJDNode_set_orig(NJDNode* node, const char* str) {
  set_text(node, FIELD_ORIG, str);
}
void NJDNode_set_read(NJDNode* node, const char* str) {
  set_text(node, FIELD_READ, str);
}
void NJDNode_set_pron(NJDNode* node, const char* str) {
  set_text(node, FIELD_PRON, str);
}
void NJDNode_set_chain_rule(NJDNode* node, const char* str) {
  set_text(node, FIELD_CHAIN_RULE, str);
}

void NJDNode_set_acc(NJDNode* node, int acc) {
  if (acc < 0) {
    fprintf(stderr, "WARNING: NJDNode_set_acc() in njd_node: Accent must be positive value.\n");
    acc = 0;
  }
  node->acc = acc;
}

void NJDNode_set_mora_size(NJDNode* node, int size) {
  if (size < 0) {
    fprintf(stderr,
            "WARNING: NJDNode_set_mora_size() in njd_node: Mora size must be positive value.\n");
    size = 0;
  }
  node->mora_size = size;
}

void NJDNode_set_chain_flag(NJDNode* node, int flag) {
  node->chain_flag = flag;
}

void NJDNode_add_string(NJDNode* node, const char* str) {
  add_text(node, FIELD_STRING, str);
}
void NJDNode_add_orig(NJDNode* node, const char* str) {
  add_text(node, FIELD_ORIG, str);
}
void NJDNode_add_read(NJDNode* node, const char* str) {
  add_text(node, FIELD_READ, str);
}
void NJDNode_add_pron(NJDNode* node, const char* str) {
  add_text(node, FIELD_PRON, str);
}

void NJDNode_add_acc(NJDNode* node, int acc) {
  int sum = add_int(node->acc, acc);
  if (sum < 0) {
    fprintf(stderr, "WARNING: NJDNode_add_acc() in njd_node: Accent must be positive value.\n");
    sum = 0;
  }
  node->acc = sum;
}

void NJDNode_add_mora_size(NJDNode* node, int size) {
  int sum = add_int(node->mora_size, size);
  if (sum < 0) {
    fprintf(stderr,
            "WARNING: NJDNode_add_mora_size() in njd_node: Mora size must be positive value.\n");
    sum = 0;
  }
  node->mora_size = sum;
}

const char* NJDNode_get_string(const NJDNode* node) {
  return text_or_star(node->string);
}
const char* NJDNode_get_pos(const NJDNode* node) {
  return text_or_star(node->pos);
}
const char* NJDNode_get_pos_group1(const NJDNode* node) {
  return text_or_star(node->pos_group1);
}
const char* NJDNode_get_pos_group2(const NJDNode* node) {
  return text_or_star(node->pos_group2);
}
const char* NJDNode_get_pos_group3(const NJDNode* node) {
  return text_or_star(node->pos_group3);
}
const char* NJDNode_get_ctype(const NJDNode* node) {
  return text_or_star(node->ctype);
}
const char* NJDNode_get_cform(const NJDNode* node) {
  return text_or_star(node->cform);
}
const char* NJDNode_get_orig(const NJDNode* node) {
  return text_or_star(node->orig);
}
const char* NJDNode_get_read(const NJDNode* node) {
  return text_or_star(node->read);
}
const char* NJDNode_get_pron(const NJDNode* node) {
  return text_or_star(node->pron);
}
int NJDNode_get_acc(const NJDNode* node) {
  return node->acc;
}
int NJDNode_get_mora_size(const NJDNode* node) {
  return node->mora_size;
}
const char* NJDNode_get_chain_rule(const NJDNode* node) {
  return text_or_star(node->chain_rule);
}
int NJDNode_get_chain_flag(const NJDNode* node) {
  return node->chain_flag;
}

/* ---- loading a feature text ---- */

/* The length of the text from str up to the first delimiter (or the end); a
   text longer than NJD_NODE_FIELD_SIZE - 1 bytes is cut at the last whole UTF-8
   character that fits. *rest gets the position after the delimiter, or the end
   of the text. */
static size_t field_extent(const char* str, char delimiter, const char** rest) {
  size_t length;
  const char* end = str;
  while (*end != '\0' && *end != delimiter) end++;
  length = (size_t)(end - str);
  if (length > NJD_NODE_FIELD_SIZE - 1) {
    length = NJD_NODE_FIELD_SIZE - 1;
    while (length > 0 && ((unsigned char)str[length] & 0xC0) == 0x80) length--;
  }
  *rest = *end == delimiter ? end + 1 : end;
  return length;
}

/* Copies the text from str up to the first delimiter (or the end), cut as
   field_extent cuts it, into buff, which holds NJD_NODE_FIELD_SIZE bytes.
   Returns the position after the delimiter, or the end of the text. */
static const char* read_field(const char* str, char delimiter, char* buff) {
  const char* rest;
  size_t length = field_extent(str, delimiter, &rest);
  memcpy(buff, str, length);
  buff[length] = '\0';
  return rest;
}

/* Copies the k-th (0-based) ':'-piece of str into buff (empty when missing). */
static void read_piece(const char* str, int k, char* buff) {
  while (k > 0 && *str != '\0') {
    if (*str == ':') k--;
    str++;
  }
  if (k > 0) {
    buff[0] = '\0';
    return;
  }
  read_field(str, ':', buff);
}

/* Reads "acc/mora_size" into the node. */
static void load_accent_pair(NJDNode* node, const char* pair) {
  char acc[NJD_NODE_FIELD_SIZE];
  char mora_size[NJD_NODE_FIELD_SIZE];
  const char* rest = read_field(pair, '/', acc);
  read_field(rest, ':', mora_size);
  if (acc[0] == '\0') fprintf(stderr, "WARNING: NJDNode_load() in njd_node: Accent is empty.\n");
  if (mora_size[0] == '\0') {
    fprintf(stderr, "WARNING: NJDNode_load() in njd_node: Mora size is empty.\n");
  }
  NJDNode_set_acc(node, njd_parse_int(acc));
  NJDNode_set_mora_size(node, njd_parse_int(mora_size));
}

/* The comma-separated fields of a feature text. */
enum {
  FEATURE_STRING,
  FEATURE_POS,
  FEATURE_POS_GROUP1,
  FEATURE_POS_GROUP2,
  FEATURE_POS_GROUP3,
  FEATURE_CTYPE,
  FEATURE_CFORM,
  FEATURE_ORIG,
  FEATURE_READ,
  FEATURE_PRON,
  FEATURE_ACC,
  FEATURE_CHAIN_RULE,
  FEATURE_CHAIN_FLAG,
  FEATURE_COUNT
};

/* The text field that feature field k loads into, or -1. */
static int field_of_feature(int k) {
  if (k <= FEATURE_PRON) return k;
  return k == FEATURE_CHAIN_RULE ? FIELD_CHAIN_RULE : -1;
}

/* Stores the texts of the feature fields in one block. Returns 0, storing
   nothing, when memory runs out. */
static int load_texts(NJDNode* node, const char* const* start, const size_t* length) {
  size_t size = 0;
  char* block;
  char* at;
  int k;
  for (k = 0; k < FEATURE_COUNT; k++) {
    if (field_of_feature(k) >= 0 && length[k] > 0) size += length[k] + 1;
  }
  block = size > 0 ? (char*)malloc(size) : NULL;
  if (size > 0 && block == NULL) return 0;
  for (k = 0; k < FIELD_COUNT; k++) release_text(node, k);
  free(node->texts);
  node->texts = block;
  at = block;
  for (k = 0; k < FEATURE_COUNT; k++) {
    int field = field_of_feature(k);
    if (field < 0 || length[k] == 0) continue;
    memcpy(at, start[k], length[k]);
    at[length[k]] = '\0';
    *field_at(node, field) = at;
    node->in_texts |= 1u << field;
    at += length[k] + 1;
  }
  return 1;
}

/* Copies feature field k into buff (NJD_NODE_FIELD_SIZE bytes). */
static void copy_feature(char* buff, const char* const* start, const size_t* length, int k) {
  memcpy(buff, start[k], length[k]);
  buff[length[k]] = '\0';
}

void NJDNode_load(NJDNode* node, const char* str) {
  char string[NJD_NODE_FIELD_SIZE];
  char pos[NJD_NODE_FIELD_SIZE];
  char pos_group1[NJD_NODE_FIELD_SIZE];
  char pos_group2[NJD_NODE_FIELD_SIZE];
  char pos_group3[NJD_NODE_FIELD_SIZE];
  char ctype[NJD_NODE_FIELD_SIZE];
  char cform[NJD_NODE_FIELD_SIZE];
  char orig[NJD_NODE_FIELD_SIZE];
  char read[NJD_NODE_FIELD_SIZE];
  char pron[NJD_NODE_FIELD_SIZE];
  char acc[NJD_NODE_FIELD_SIZE];
  char chain_rule[NJD_NODE_FIELD_SIZE];
  char chain_flag[NJD_NODE_FIELD_SIZE];
  char piece[NJD_NODE_FIELD_SIZE];
  const char* start[FEATURE_COUNT];
  size_t length[FEATURE_COUNT];
  int count = 0, k;
  size_t consumed = 0;
  const char* p;
  NJDNode* current = node;

  if (node == NULL || str == NULL) return;
  for (k = 0; k < FEATURE_COUNT; k++) {
    start[k] = str;
    length[k] = field_extent(str, ',', &str);
  }
  copy_feature(acc, start, length, FEATURE_ACC);
  copy_feature(chain_flag, start, length, FEATURE_CHAIN_FLAG);
  for (p = acc; *p != '\0'; p++) {
    if (*p == '/') count++;
  }
  if (strchr(acc, '*') != NULL) count = 0; /* no accent: one word without moras */

  /* One word: its texts in one block. */
  if (count <= 1 && load_texts(node, start, length)) {
    if (strcmp(chain_flag, "1") == 0) {
      NJDNode_set_chain_flag(node, 1);
    } else if (strcmp(chain_flag, "0") == 0) {
      NJDNode_set_chain_flag(node, 0);
    }
    if (count == 1) {
      load_accent_pair(node, acc);
    } else {
      NJDNode_set_acc(node, 0);
      NJDNode_set_mora_size(node, 0);
    }
    return;
  }

  copy_feature(string, start, length, FEATURE_STRING);
  copy_feature(pos, start, length, FEATURE_POS);
  copy_feature(pos_group1, start, length, FEATURE_POS_GROUP1);
  copy_feature(pos_group2, start, length, FEATURE_POS_GROUP2);
  copy_feature(pos_group3, start, length, FEATURE_POS_GROUP3);
  copy_feature(ctype, start, length, FEATURE_CTYPE);
  copy_feature(cform, start, length, FEATURE_CFORM);
  copy_feature(orig, start, length, FEATURE_ORIG);
  copy_feature(read, start, length, FEATURE_READ);
  copy_feature(pron, start, length, FEATURE_PRON);
  copy_feature(chain_rule, start, length, FEATURE_CHAIN_RULE);

  NJDNode_set_pos(node, pos);
  NJDNode_set_pos_group1(node, pos_group1);
  NJDNode_set_pos_group2(node, pos_group2);
  NJDNode_set_pos_group3(node, pos_group3);
  NJDNode_set_ctype(node, ctype);
  NJDNode_set_cform(node, cform);
  NJDNode_set_chain_rule(node, chain_rule);
  if (strcmp(chain_flag, "1") == 0) {
    NJDNode_set_chain_flag(node, 1);
  } else if (strcmp(chain_flag, "0") == 0) {
    NJDNode_set_chain_flag(node, 0);
  }

  if (count <= 1) {
    NJDNode_set_string(node, string);
    NJDNode_set_orig(node, orig);
    NJDNode_set_read(node, read);
    NJDNode_set_pron(node, pron);
    if (count == 1) {
      load_accent_pair(node, acc);
    } else {
      NJDNode_set_acc(node, 0);
      NJDNode_set_mora_size(node, 0);
    }
    return;
  }

  /* One feature for several words: the surface starts with the orig pieces of
     all words but the last. */
  for (k = 0; k < count; k++) {
    if (k > 0) {
      NJDNode* next = (NJDNode*)malloc(sizeof(NJDNode));
      if (next == NULL) return;
      NJDNode_initialize(next);
      NJDNode_copy(next, current);
      NJDNode_set_chain_flag(next, 0);
      next->prev = current;
      next->next = current->next;
      if (current->next != NULL) current->next->prev = next;
      current->next = next;
      current = next;
    }
    read_piece(orig, k, piece);
    NJDNode_set_orig(current, piece);
    if (k < count - 1) {
      NJDNode_set_string(current, piece);
      consumed += strlen(piece);
    } else {
      NJDNode_set_string(current, consumed < strlen(string) ? string + consumed : NULL);
    }
    read_piece(read, k, piece);
    NJDNode_set_read(current, piece);
    read_piece(pron, k, piece);
    NJDNode_set_pron(current, piece);
    read_piece(acc, k, piece);
    load_accent_pair(current, piece);
  }
}

void NJDNode_copy(NJDNode* dst, const NJDNode* src) {
  NJDNode_set_string(dst, src->string);
  NJDNode_set_pos(dst, src->pos);
  NJDNode_set_pos_group1(dst, src->pos_group1);
  NJDNode_set_pos_group2(dst, src->pos_group2);
  NJDNode_set_pos_group3(dst, src->pos_group3);
  NJDNode_set_ctype(dst, src->ctype);
  NJDNode_set_cform(dst, src->cform);
  NJDNode_set_orig(dst, src->orig);
  NJDNode_set_read(dst, src->read);
  NJDNode_set_pron(dst, src->pron);
  NJDNode_set_acc(dst, src->acc);
  NJDNode_set_mora_size(dst, src->mora_size);
  NJDNode_set_chain_rule(dst, src->chain_rule);
  NJDNode_set_chain_flag(dst, src->chain_flag);
}

NJDNode* NJDNode_insert(NJDNode* prev, NJDNode* next, NJDNode* node) {
  NJDNode* tail;
  if (prev == NULL || next == NULL || node == NULL) {
    fprintf(stderr, "ERROR: NJDNode_insert() in njd_node: NJDNodes are not specified.\n");
    return NULL;
  }
  for (tail = node; tail->next != NULL; tail = tail->next) {
  }
  prev->next = node;
  node->prev = prev;
  tail->next = next;
  next->prev = tail;
  return tail;
}

void NJDNode_print(const NJDNode* node) {
  NJDNode_fprint(node, stdout);
}

void NJDNode_fprint(const NJDNode* node, FILE* fp) {
  fprintf(fp, "%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%d/%d,%s,%d\n", NJDNode_get_string(node),
          NJDNode_get_pos(node), NJDNode_get_pos_group1(node), NJDNode_get_pos_group2(node),
          NJDNode_get_pos_group3(node), NJDNode_get_ctype(node), NJDNode_get_cform(node),
          NJDNode_get_orig(node), NJDNode_get_read(node), NJDNode_get_pron(node),
          NJDNode_get_acc(node), NJDNode_get_mora_size(node), NJDNode_get_chain_rule(node),
          NJDNode_get_chain_flag(node));
}

int NJDNode_sprint(const NJDNode* node, char* buff, size_t size, const char* split_code) {
  size_t length;
  int written;
  if (buff == NULL || size == 0) return 0;
  if (memchr(buff, '\0', size) == NULL) return 0;
  length = strlen(buff);
  written = snprintf(buff + length, size - length, "%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%d/%d,%s,%d%s",
                     NJDNode_get_string(node), NJDNode_get_pos(node), NJDNode_get_pos_group1(node),
                     NJDNode_get_pos_group2(node), NJDNode_get_pos_group3(node),
                     NJDNode_get_ctype(node), NJDNode_get_cform(node), NJDNode_get_orig(node),
                     NJDNode_get_read(node), NJDNode_get_pron(node), NJDNode_get_acc(node),
                     NJDNode_get_mora_size(node), NJDNode_get_chain_rule(node),
                     NJDNode_get_chain_flag(node), split_code != NULL ? split_code : "");
  if (written < 0 || (size_t)written >= size - length) {
    buff[length] = '\0';
    return 0;
  }
  return 1;
}

void NJDNode_clear(NJDNode* node) {
  int k;
  for (k = 0; k < FIELD_COUNT; k++) release_text(node, k);
  free(node->texts);
  NJDNode_initialize(node);
}
