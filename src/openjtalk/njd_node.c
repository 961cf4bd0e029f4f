#include "njd_node.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "frontend_text.h"
#include "njd_parse_int.h"

#define NJD_NODE_FIELD_SIZE 1024

/* ---- texts ---- */

/* Replaces *field with a copy of str; null or the empty text stores null.
   str may point into *field. */
static void set_text(char** field, const char* str) {
  char* copy = str != NULL && str[0] != '\0' ? frontend_copy_text(str) : NULL;
  free(*field);
  *field = copy;
}

/* Appends str to *field. str may point into *field. */
static void add_text(char** field, const char* str) {
  size_t old_length, length;
  char* joined;
  if (str == NULL) return;
  if (*field == NULL) {
    set_text(field, str);
    return;
  }
  old_length = strlen(*field);
  length = strlen(str);
  joined = (char*)malloc(old_length + length + 1);
  if (joined == NULL) return;
  memcpy(joined, *field, old_length);
  memcpy(joined + old_length, str, length + 1);
  free(*field);
  *field = joined;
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
  node->prev = NULL;
  node->next = NULL;
}

void NJDNode_set_string(NJDNode* node, const char* str) {
  set_text(&node->string, str);
}
void NJDNode_set_pos(NJDNode* node, const char* str) {
  set_text(&node->pos, str);
}
void NJDNode_set_pos_group1(NJDNode* node, const char* str) {
  set_text(&node->pos_group1, str);
}
void NJDNode_set_pos_group2(NJDNode* node, const char* str) {
  set_text(&node->pos_group2, str);
}
void NJDNode_set_pos_group3(NJDNode* node, const char* str) {
  set_text(&node->pos_group3, str);
}
void NJDNode_set_ctype(NJDNode* node, const char* str) {
  set_text(&node->ctype, str);
}
void NJDNode_set_cform(NJDNode* node, const char* str) {
  set_text(&node->cform, str);
}
void NJDNode_set_orig(NJDNode* node, const char* str) {
  set_text(&node->orig, str);
}
void NJDNode_set_read(NJDNode* node, const char* str) {
  set_text(&node->read, str);
}
void NJDNode_set_pron(NJDNode* node, const char* str) {
  set_text(&node->pron, str);
}
void NJDNode_set_chain_rule(NJDNode* node, const char* str) {
  set_text(&node->chain_rule, str);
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
  add_text(&node->string, str);
}
void NJDNode_add_orig(NJDNode* node, const char* str) {
  add_text(&node->orig, str);
}
void NJDNode_add_read(NJDNode* node, const char* str) {
  add_text(&node->read, str);
}
void NJDNode_add_pron(NJDNode* node, const char* str) {
  add_text(&node->pron, str);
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

/* Copies the text from str up to the first delimiter (or the end) into buff,
   which holds NJD_NODE_FIELD_SIZE bytes. A longer field is cut at the last
   whole UTF-8 character that fits. Returns the position after the delimiter,
   or the end of the text. */
static const char* read_field(const char* str, char delimiter, char* buff) {
  size_t length = 0;
  const char* end = str;
  while (*end != '\0' && *end != delimiter) end++;
  length = (size_t)(end - str);
  if (length > NJD_NODE_FIELD_SIZE - 1) {
    length = NJD_NODE_FIELD_SIZE - 1;
    while (length > 0 && ((unsigned char)str[length] & 0xC0) == 0x80) length--;
  }
  memcpy(buff, str, length);
  buff[length] = '\0';
  return *end == delimiter ? end + 1 : end;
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
  int count = 0, k;
  size_t consumed = 0;
  const char* p;
  NJDNode* current = node;

  if (node == NULL || str == NULL) return;
  str = read_field(str, ',', string);
  str = read_field(str, ',', pos);
  str = read_field(str, ',', pos_group1);
  str = read_field(str, ',', pos_group2);
  str = read_field(str, ',', pos_group3);
  str = read_field(str, ',', ctype);
  str = read_field(str, ',', cform);
  str = read_field(str, ',', orig);
  str = read_field(str, ',', read);
  str = read_field(str, ',', pron);
  str = read_field(str, ',', acc);
  str = read_field(str, ',', chain_rule);
  read_field(str, ',', chain_flag);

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

  for (p = acc; *p != '\0'; p++) {
    if (*p == '/') count++;
  }
  if (strchr(acc, '*') != NULL) count = 0; /* no accent: one word without moras */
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
  free(node->string);
  free(node->pos);
  free(node->pos_group1);
  free(node->pos_group2);
  free(node->pos_group3);
  free(node->ctype);
  free(node->cform);
  free(node->orig);
  free(node->read);
  free(node->pron);
  free(node->chain_rule);
  NJDNode_initialize(node);
}
