#include "njd_node.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#if defined(__GNUC__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/* Where text field k lives in a node. */
static const size_t field_offset[FIELD_COUNT] = {
    offsetof(NJDNode, string),     offsetof(NJDNode, pos),        offsetof(NJDNode, pos_group1),
    offsetof(NJDNode, pos_group2), offsetof(NJDNode, pos_group3), offsetof(NJDNode, ctype),
    offsetof(NJDNode, cform),      offsetof(NJDNode, orig),       offsetof(NJDNode, read),
    offsetof(NJDNode, pron),       offsetof(NJDNode, chain_rule),
};

static char** field_at(NJDNode* node, int k) {
  return (char**)(void*)((char*)node + field_offset[k]);
}

/* Drops field k's text. */
static void release_text(NJDNode* node, int k) {
  char** field = field_at(node, k);
  if ((node->in_texts & (1u << k)) == 0 && *field != NULL) free(*field);
  node->in_texts &= ~(1u << k);
  *field = NULL;
}

/* size bytes for a text in the free part of the node's room, or NULL when
   they do not fit. */
static char* take_room(NJDNode* node, size_t size) {
  char* text;
  if (node->room - node->room_used < size) return NULL;
  text = (char*)(node + 1) + node->room_used;
  node->room_used += size;
  return text;
}

/* Makes text, of size bytes in the room or malloc'ed, field k's text. */
static void store_text(NJDNode* node, int k, char* text, int in_room) {
  release_text(node, k);
  *field_at(node, k) = text;
  if (in_room) node->in_texts |= 1u << k;
}

/* Replaces field k with a copy of str; null or the empty text stores null.
   str may point into the field. The copy goes into the node's room when it fits. */
static void set_text(NJDNode* node, int k, const char* str) {
  size_t size;
  char* copy;
  if (str == NULL || str[0] == '\0') {
    release_text(node, k);
    return;
  }
  size = strlen(str) + 1;
  copy = take_room(node, size);
  if (copy != NULL) {
    memcpy(copy, str, size);
    store_text(node, k, copy, 1);
    return;
  }
  copy = (char*)malloc(size);
  if (copy != NULL) memcpy(copy, str, size);
  store_text(node, k, copy, 0);
}

/* Appends str to field k. str may point into the field. */
static void add_text(NJDNode* node, int k, const char* str) {
  char* field;
  size_t old_length, length;
  char* joined;
  int in_room;
  if (str == NULL) return;
  field = *field_at(node, k);
  if (field == NULL) {
    set_text(node, k, str);
    return;
  }
  old_length = strlen(field);
  length = strlen(str);
  if (length > SIZE_MAX - 1 - old_length) return;
  joined = take_room(node, old_length + length + 1);
  in_room = joined != NULL;
  if (!in_room) joined = (char*)malloc(old_length + length + 1);
  if (joined == NULL) return;
  memcpy(joined, field, old_length);
  memcpy(joined + old_length, str, length + 1);
  store_text(node, k, joined, in_room);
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
  node->room = 0;
  node->room_used = 0;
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

/* ---- loading a feature text ---- */

/* length, or for a text longer than NJD_NODE_FIELD_SIZE - 1 bytes the length
   up to the last whole UTF-8 character that fits. */
static size_t cut_length(const char* str, size_t length) {
  if (length > NJD_NODE_FIELD_SIZE - 1) {
    length = NJD_NODE_FIELD_SIZE - 1;
    while (length > 0 && ((unsigned char)str[length] & 0xC0) == 0x80) length--;
  }
  return length;
}

/* The length, cut as cut_length cuts it, of the text from str up to the first
   delimiter before end (or up to end), which holds no NUL. *rest gets the
   position after the delimiter, or end. */
static size_t field_extent_within(const char* str, const char* end, char delimiter,
                                  const char** rest) {
  const char* stop = str;
  while (stop < end && *stop != delimiter) stop++;
  *rest = stop < end ? stop + 1 : end;
  return cut_length(str, (size_t)(stop - str));
}

/* field_extent_within for a NUL-terminated text. */
static size_t field_extent(const char* str, char delimiter, const char** rest) {
  return field_extent_within(str, str + strlen(str), delimiter, rest);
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

/* Reads "acc/mora_size" from the text [pair, end) into the node. */
static void load_accent_pair_within(NJDNode* node, const char* pair, const char* end) {
  const char* mora_size;
  const char* rest;
  size_t acc_length = field_extent_within(pair, end, '/', &mora_size);
  size_t mora_size_length = field_extent_within(mora_size, end, ':', &rest);
  if (acc_length == 0) {
    fprintf(stderr, "WARNING: NJDNode_load() in njd_node: Accent is empty.\n");
  }
  if (mora_size_length == 0) {
    fprintf(stderr, "WARNING: NJDNode_load() in njd_node: Mora size is empty.\n");
  }
  NJDNode_set_acc(node, njd_parse_int_within(pair, acc_length));
  NJDNode_set_mora_size(node, njd_parse_int_within(mora_size, mora_size_length));
}

/* Reads "acc/mora_size" into the node. */
static void load_accent_pair(NJDNode* node, const char* pair) {
  load_accent_pair_within(node, pair, pair + strlen(pair));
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

/* A feature text split into its fields, each cut as field_extent cuts it. */
typedef struct {
  const char* text;
  const char* start[FEATURE_COUNT];
  size_t length[FEATURE_COUNT];
  int words;        /* the '/'s of the accent field; 0 when it holds a '*' */
  size_t text_size; /* bytes from the text up to the end of its last text field, and a NUL */
} Feature;

/* The first comma in [p, end), or end. */
static const char* find_comma(const char* p, const char* end) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  /* Eight bytes at a time: a comma xors to a zero byte, and the lowest byte
     the test flags is always a zero byte. */
  const uint64_t ones = 0x0101010101010101ull;
  const uint64_t highs = 0x8080808080808080ull;
  while (end - p >= 8) {
    uint64_t word;
    memcpy(&word, p, sizeof(word));
    word ^= ones * (unsigned char)',';
    word = (word - ones) & ~word & highs;
    if (word != 0) return p + (__builtin_ctzll(word) >> 3);
    p += 8;
  }
#endif
  while (p < end && *p != ',') p++;
  return p;
}

static void split_feature(const char* str, Feature* f) {
  const char* end = str + strlen(str);
  const char* p = str;
  const char* acc;
  size_t i, acc_length;
  int k;
  f->text = str;
  for (k = 0; k < FEATURE_COUNT; k++) {
    const char* comma = find_comma(p, end);
    f->start[k] = p;
    f->length[k] = cut_length(p, (size_t)(comma - p));
    if (comma == end) {
      for (k++; k < FEATURE_COUNT; k++) {
        f->start[k] = end;
        f->length[k] = 0;
      }
      break;
    }
    p = comma + 1;
  }
  f->text_size = (size_t)(f->start[FEATURE_CHAIN_RULE] - str) + f->length[FEATURE_CHAIN_RULE] + 1;
  acc = f->start[FEATURE_ACC];
  acc_length = f->length[FEATURE_ACC];
  f->words = 0;
  for (i = 0; i < acc_length; i++) {
    if (acc[i] == '/') f->words++;
  }
  if (memchr(acc, '*', acc_length) != NULL) f->words = 0; /* no accent: one word without moras */
}

/* Records the commas of a chunk of text at offset i, given as a bit mask
   (bit j: byte i + j), in cut while it holds fewer than FEATURE_COUNT. */
#define RECORD_COMMAS(mask, i, cut, found)                      \
  do {                                                          \
    if ((found) < FEATURE_COUNT) {                              \
      for (; (mask) != 0; (mask) &= (mask)-1)                   \
        (cut)[(found)++] = (i) + (size_t)__builtin_ctzll(mask); \
    }                                                           \
  } while (0)

/* The room cut needs: a chunk may record a few commas beyond FEATURE_COUNT. */
#define CUT_SIZE (FEATURE_COUNT + 16)

/* Copies length bytes from src to dst, commas turned into NULs, and records
   the offsets of the commas plus base in cut (found of them there already)
   while it holds fewer than FEATURE_COUNT. Returns the new count. */
static size_t copy_commas(char* dst, const char* src, size_t length, size_t base, size_t* cut,
                          size_t found) {
  size_t i = 0;
#if defined(__GNUC__) && defined(__SSE2__)
  const __m128i commas = _mm_set1_epi8(',');
  if (length >= 16) {
    size_t last = length - 16;
    __m128i chunk, is_comma;
    unsigned long long mask;
    for (; i < last; i += 16) {
      chunk = _mm_loadu_si128((const __m128i*)(const void*)(src + i));
      is_comma = _mm_cmpeq_epi8(chunk, commas);
      mask = (unsigned)_mm_movemask_epi8(is_comma);
      _mm_storeu_si128((__m128i*)(void*)(dst + i), _mm_andnot_si128(is_comma, chunk));
      RECORD_COMMAS(mask, base + i, cut, found);
    }
    /* The last 16 bytes, overlapping the chunk before: its commas are known. */
    chunk = _mm_loadu_si128((const __m128i*)(const void*)(src + last));
    is_comma = _mm_cmpeq_epi8(chunk, commas);
    mask = (unsigned)_mm_movemask_epi8(is_comma) & (~0ull << (i - last));
    _mm_storeu_si128((__m128i*)(void*)(dst + last), _mm_andnot_si128(is_comma, chunk));
    RECORD_COMMAS(mask, base + last, cut, found);
    return found;
  }
#elif defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  /* Eight bytes at a time; a comma xors to a zero byte, found exactly. */
  const uint64_t ones = 0x0101010101010101ull;
  const uint64_t lows = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t highs = 0x8080808080808080ull;
  for (; length - i >= 8; i += 8) {
    uint64_t word, x, bits;
    unsigned long long mask = 0;
    memcpy(&word, src + i, sizeof(word));
    x = word ^ (ones * (unsigned char)',');
    bits = ~(((x & lows) + lows) | x) & highs;
    word &= ~((bits >> 7) * 0xFFu);
    memcpy(dst + i, &word, sizeof(word));
    for (; bits != 0; bits &= bits - 1) mask |= 1ull << (__builtin_ctzll(bits) >> 3);
    RECORD_COMMAS(mask, base + i, cut, found);
  }
#endif
  for (; i < length; i++) {
    char c = src[i];
    if (c == ',') {
      c = '\0';
      if (found < FEATURE_COUNT) cut[found++] = base + i;
    }
    dst[i] = c;
  }
  return found;
}

/* The words of an accent field: its '/'s, or 0 when it holds a '*' (no
   accent: one word without moras). */
static int count_words(const char* acc, size_t length) {
  size_t i;
  int words = 0, star = 0;
  for (i = 0; i < length; i++) {
    if (acc[i] == '/') {
      words++;
    } else if (acc[i] == '*') {
      star = 1;
    }
  }
  return star ? 0 : words;
}

/* Ends the copy of length bytes in dst whose commas copy_commas turned into
   NULs, recording found of them in cut, and fills f as split_feature would. */
static void finish_split(char* dst, size_t length, size_t* cut, size_t found, Feature* f) {
  size_t start = 0;
  int k;
  dst[length] = '\0';
  /* a missing field starts and ends at the end */
  for (; found < FEATURE_COUNT; found++) cut[found] = length;
  f->text = dst;
  for (k = 0; k < FEATURE_COUNT; k++) {
    f->start[k] = dst + start;
    f->length[k] = cut[k] - start;
    start = cut[k] < length ? cut[k] + 1 : length;
  }
  f->text_size = (size_t)(f->start[FEATURE_CHAIN_RULE] - dst) + f->length[FEATURE_CHAIN_RULE] + 1;
  f->words = count_words(f->start[FEATURE_ACC], f->length[FEATURE_ACC]);
}

/* Points the node's text fields, which hold nothing, at the feature's texts
   in block (f->text_size bytes): a copy of the feature text, cut into pieces. */
static void place_texts(NJDNode* node, const Feature* f, char* block) {
  int k;
  memcpy(block, f->text, f->text_size - 1);
  block[f->text_size - 1] = '\0';
  for (k = 0; k < FEATURE_COUNT; k++) {
    int field = field_of_feature(k);
    char* text;
    if (field < 0 || f->length[k] == 0) continue;
    text = block + (f->start[k] - f->text);
    text[f->length[k]] = '\0';
    *field_at(node, field) = text;
    node->in_texts |= 1u << field;
  }
}

/* Stores the texts of the feature fields in one block. Returns 0, storing
   nothing, when memory runs out. */
static int load_texts(NJDNode* node, const Feature* f) {
  char* block = (char*)malloc(f->text_size);
  int k;
  if (block == NULL) return 0;
  for (k = 0; k < FIELD_COUNT; k++) release_text(node, k);
  free(node->texts);
  node->texts = block;
  place_texts(node, f, block);
  return 1;
}

static int feature_is(const Feature* f, int k, char c) {
  return f->length[k] == 1 && f->start[k][0] == c;
}

static int is_digit(char c) {
  return c >= '0' && c <= '9';
}

/* The chain flag and accent of a one-word feature, from its chain flag field
   and its accent field of the given number of words. */
static void load_numbers(NJDNode* node, const char* acc, size_t length, int words, const char* flag,
                         size_t flag_length) {
  if (flag_length == 1 && flag[0] == '1') {
    NJDNode_set_chain_flag(node, 1);
  } else if (flag_length == 1 && flag[0] == '0') {
    NJDNode_set_chain_flag(node, 0);
  }
  if (words == 1) {
    /* the usual "d/d" and "d/dd" directly */
    if ((length == 3 || length == 4) && is_digit(acc[0]) && acc[1] == '/' && is_digit(acc[2]) &&
        (length == 3 || is_digit(acc[3]))) {
      node->acc = acc[0] - '0';
      node->mora_size = length == 3 ? acc[2] - '0' : (acc[2] - '0') * 10 + (acc[3] - '0');
      return;
    }
    load_accent_pair_within(node, acc, acc + length);
  } else {
    NJDNode_set_acc(node, 0);
    NJDNode_set_mora_size(node, 0);
  }
}

/* The chain flag and accent of a one-word feature. */
static void load_word_numbers(NJDNode* node, const Feature* f) {
  load_numbers(node, f->start[FEATURE_ACC], f->length[FEATURE_ACC], f->words,
               f->start[FEATURE_CHAIN_FLAG], f->length[FEATURE_CHAIN_FLAG]);
}

/* Copies feature field k into buff (NJD_NODE_FIELD_SIZE bytes). */
static void copy_feature(char* buff, const Feature* f, int k) {
  memcpy(buff, f->start[k], f->length[k]);
  buff[f->length[k]] = '\0';
}

/* NJDNode_load for a feature that fits no single block. */
static void load_words(NJDNode* node, const Feature* f) {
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
  char piece[NJD_NODE_FIELD_SIZE];
  int count = f->words, k;
  size_t consumed = 0;
  NJDNode* current = node;

  copy_feature(string, f, FEATURE_STRING);
  copy_feature(pos, f, FEATURE_POS);
  copy_feature(pos_group1, f, FEATURE_POS_GROUP1);
  copy_feature(pos_group2, f, FEATURE_POS_GROUP2);
  copy_feature(pos_group3, f, FEATURE_POS_GROUP3);
  copy_feature(ctype, f, FEATURE_CTYPE);
  copy_feature(cform, f, FEATURE_CFORM);
  copy_feature(orig, f, FEATURE_ORIG);
  copy_feature(read, f, FEATURE_READ);
  copy_feature(pron, f, FEATURE_PRON);
  copy_feature(acc, f, FEATURE_ACC);
  copy_feature(chain_rule, f, FEATURE_CHAIN_RULE);

  NJDNode_set_pos(node, pos);
  NJDNode_set_pos_group1(node, pos_group1);
  NJDNode_set_pos_group2(node, pos_group2);
  NJDNode_set_pos_group3(node, pos_group3);
  NJDNode_set_ctype(node, ctype);
  NJDNode_set_cform(node, cform);
  NJDNode_set_chain_rule(node, chain_rule);

  if (count <= 1) {
    NJDNode_set_string(node, string);
    NJDNode_set_orig(node, orig);
    NJDNode_set_read(node, read);
    NJDNode_set_pron(node, pron);
    load_word_numbers(node, f);
    return;
  }
  if (feature_is(f, FEATURE_CHAIN_FLAG, '1')) {
    NJDNode_set_chain_flag(node, 1);
  } else if (feature_is(f, FEATURE_CHAIN_FLAG, '0')) {
    NJDNode_set_chain_flag(node, 0);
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

void NJDNode_load(NJDNode* node, const char* str) {
  Feature f;
  if (node == NULL || str == NULL) return;
  split_feature(str, &f);
  /* One word: its texts in one block. */
  if (f.words <= 1 && load_texts(node, &f)) {
    load_word_numbers(node, &f);
    return;
  }
  load_words(node, &f);
}

/* A node with room for a text of length bytes and its NUL: the first node
   of *spare when its room suffices, else a new one. Returns it initialized
   (keeping its room), or NULL when memory runs out. */
static NJDNode* take_node(NJDNode** spare, size_t length) {
  NJDNode* node;
  size_t room;
  if (spare != NULL && *spare != NULL && (*spare)->room > length) {
    node = *spare;
    *spare = node->next;
    room = node->room;
  } else {
    room = length + 1 > NJD_NODE_ROOM ? length + 1 : NJD_NODE_ROOM;
    node = (NJDNode*)malloc(sizeof(NJDNode) + room);
    if (node == NULL) return NULL;
  }
  NJDNode_initialize(node);
  node->room = room;
  node->room_used = length + 1;
  return node;
}

/* The text [start, end) of dst, which holds a NUL at end, or NULL (start may
   lie beyond end) for none; a text sets bit field in *bits. */
static char* field_text(char* dst, size_t start, size_t end, int field, unsigned int* bits) {
  int some = end > start;
  *bits |= (unsigned int)some << field;
  return some ? dst + start : NULL;
}

/* Fills the node, which holds nothing, from the copy of length bytes (below
   NJD_NODE_FIELD_SIZE) in its room whose commas copy_commas turned into NULs,
   found of them recorded in cut (CUT_SIZE entries). */
static void load_cut(NJDNode* node, char* dst, size_t length, size_t* cut, size_t found) {
  size_t acc_start, flag_start;
  unsigned int bits = 0;
  int words;
  dst[length] = '\0';
  /* a missing field ends at the end, and the fields after it start beyond */
  for (; found < FEATURE_COUNT; found++) cut[found] = length;
  acc_start = cut[FEATURE_ACC - 1] < length ? cut[FEATURE_ACC - 1] + 1 : length;
  words = count_words(dst + acc_start, cut[FEATURE_ACC] - acc_start);
  if (words > 1) {
    Feature f;
    finish_split(dst, length, cut, found, &f);
    load_words(node, &f); /* copies the fields before storing any */
    return;
  }
  node->string = field_text(dst, 0, cut[FEATURE_STRING], FIELD_STRING, &bits);
  node->pos = field_text(dst, cut[FEATURE_STRING] + 1, cut[FEATURE_POS], FIELD_POS, &bits);
  node->pos_group1 =
      field_text(dst, cut[FEATURE_POS] + 1, cut[FEATURE_POS_GROUP1], FIELD_POS_GROUP1, &bits);
  node->pos_group2 = field_text(dst, cut[FEATURE_POS_GROUP1] + 1, cut[FEATURE_POS_GROUP2],
                                FIELD_POS_GROUP2, &bits);
  node->pos_group3 = field_text(dst, cut[FEATURE_POS_GROUP2] + 1, cut[FEATURE_POS_GROUP3],
                                FIELD_POS_GROUP3, &bits);
  node->ctype =
      field_text(dst, cut[FEATURE_POS_GROUP3] + 1, cut[FEATURE_CTYPE], FIELD_CTYPE, &bits);
  node->cform = field_text(dst, cut[FEATURE_CTYPE] + 1, cut[FEATURE_CFORM], FIELD_CFORM, &bits);
  node->orig = field_text(dst, cut[FEATURE_CFORM] + 1, cut[FEATURE_ORIG], FIELD_ORIG, &bits);
  node->read = field_text(dst, cut[FEATURE_ORIG] + 1, cut[FEATURE_READ], FIELD_READ, &bits);
  node->pron = field_text(dst, cut[FEATURE_READ] + 1, cut[FEATURE_PRON], FIELD_PRON, &bits);
  node->chain_rule =
      field_text(dst, cut[FEATURE_ACC] + 1, cut[FEATURE_CHAIN_RULE], FIELD_CHAIN_RULE, &bits);
  node->in_texts = bits;
  flag_start = cut[FEATURE_CHAIN_RULE] < length ? cut[FEATURE_CHAIN_RULE] + 1 : length;
  load_numbers(node, dst + acc_start, cut[FEATURE_ACC] - acc_start, words, dst + flag_start,
               cut[FEATURE_CHAIN_FLAG] - flag_start);
}

/* NJDNode_create_loaded_reusing for a feature text of length bytes, below
   NJD_NODE_FIELD_SIZE: the text is split while it is copied into the node. */
static NJDNode* create_split_in_place(NJDNode** spare, const char* str, size_t length) {
  size_t cut[CUT_SIZE];
  size_t found;
  NJDNode* node = take_node(spare, length);
  if (node == NULL) return NULL;
  found = copy_commas((char*)(node + 1), str, length, 0, cut, 0);
  load_cut(node, (char*)(node + 1), length, cut, found);
  return node;
}

NJDNode* NJDNode_create_loaded_reusing(NJDNode** spare, const char* str) {
  Feature f;
  NJDNode* node;
  size_t room;
  if (str != NULL) {
    size_t length = strlen(str);
    if (length < NJD_NODE_FIELD_SIZE) return create_split_in_place(spare, str, length);
    split_feature(str, &f);
  }
  if (str == NULL || f.words > 1) {
    node = (NJDNode*)malloc(sizeof(NJDNode));
    if (node == NULL) return NULL;
    NJDNode_initialize(node);
    if (str != NULL) load_words(node, &f);
    return node;
  }
  /* One word: the node and its texts in one allocation. */
  if (spare != NULL && *spare != NULL && (*spare)->room >= f.text_size) {
    node = *spare;
    *spare = node->next;
    room = node->room;
  } else {
    room = f.text_size > NJD_NODE_ROOM ? f.text_size : NJD_NODE_ROOM;
    node = (NJDNode*)malloc(sizeof(NJDNode) + room);
    if (node == NULL) return NULL;
  }
  NJDNode_initialize(node);
  node->room = room;
  node->room_used = f.text_size;
  place_texts(node, &f, (char*)(node + 1));
  load_word_numbers(node, &f);
  return node;
}

NJDNode* NJDNode_create_loaded(const char* str) {
  return NJDNode_create_loaded_reusing(NULL, str);
}

NJDNode* NJDNode_create_from_morpheme_reusing(NJDNode** spare, const char* surface,
                                              size_t surface_length, const char* feature) {
  size_t feature_length = feature != NULL ? strlen(feature) : 0;
  size_t length, size;
  char buff[NJD_NODE_FIELD_SIZE];
  char* text;
  NJDNode* node;
  if (surface == NULL) surface_length = 0;
  if (surface_length < NJD_NODE_FIELD_SIZE && feature_length < NJD_NODE_FIELD_SIZE &&
      surface_length + 1 + feature_length < NJD_NODE_FIELD_SIZE &&
      (surface_length == 0 || memchr(surface, ',', surface_length) == NULL)) {
    size_t cut[CUT_SIZE];
    size_t found;
    char* dst;
    length = surface_length + 1 + feature_length;
    node = take_node(spare, length);
    if (node == NULL) return NULL;
    dst = (char*)(node + 1);
    if (surface_length > 0) memcpy(dst, surface, surface_length);
    dst[surface_length] = '\0';
    cut[0] = surface_length;
    found =
        copy_commas(dst + surface_length + 1, feature, feature_length, surface_length + 1, cut, 1);
    load_cut(node, dst, length, cut, found);
    return node;
  }
  /* A surface with a comma or a long text: the joined text, loaded as such. */
  if (surface_length > SIZE_MAX - 2 || feature_length > SIZE_MAX - 2 - surface_length) return NULL;
  size = surface_length + 1 + feature_length + 1;
  text = size <= sizeof(buff) ? buff : (char*)malloc(size);
  if (text == NULL) return NULL;
  if (surface_length > 0) memcpy(text, surface, surface_length);
  text[surface_length] = ',';
  if (feature_length > 0) memcpy(text + surface_length + 1, feature, feature_length);
  text[size - 1] = '\0';
  node = NJDNode_create_loaded_reusing(spare, text);
  if (text != buff) free(text);
  return node;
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

/* Keeps room: the node's allocation does not change. */
void NJDNode_clear(NJDNode* node) {
  size_t room = node->room;
  /* the fields with texts of their own; a loaded node usually has none */
  unsigned int owned = ~node->in_texts & ((1u << FIELD_COUNT) - 1u);
  int k;
  for (k = 0; owned != 0; k++, owned >>= 1) {
    if (owned & 1u) {
      char* text = *field_at(node, k);
      if (text != NULL) free(text);
    }
  }
  if (node->texts != NULL) free(node->texts);
  NJDNode_initialize(node);
  node->room = room;
}
