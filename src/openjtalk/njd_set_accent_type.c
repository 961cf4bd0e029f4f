#include "njd_set_accent_type.h"

#include <limits.h>
#include <string.h>

#include "njd_parse_int.h"

/* Most tests fail on the first bytes, so they are compared here. */
static int is(const char* text, const char* value) {
  while (*text != '\0' && *text == *value) {
    text++;
    value++;
  }
  return *text == *value;
}

static int is_numeral(const NJDNode* node) {
  return is(NJDNode_get_pos_group1(node), "数");
}

static int is_one_of(const char* text, const char* const* values) {
  for (; *values != NULL; values++)
    if (is(text, *values)) return 1;
  return 0;
}

/* Whether [text, text + size) occurs in haystack, which holds length bytes. */
static int contains(const char* haystack, size_t length, const char* text, size_t size) {
  size_t i;
  if (size > length) return 0;
  for (i = 0; i + size <= length; i++) {
    size_t j = 0;
    while (j < size && haystack[i + j] == text[j]) j++; /* short texts: no library call */
    if (j == size) return 1;
  }
  return 0;
}

/* Bytes before the first of the stops (ASCII; or the end) in text. */
static size_t token_size(const char* text, char stop1, char stop2, char stop3) {
  size_t i = 0;
  for (;; i++) {
    const unsigned char c = (unsigned char)text[i];
    if (c >= 0x80) continue; /* inside a multibyte character: never a stop */
    if (c == '\0' || c == (unsigned char)stop1 || c == (unsigned char)stop2 ||
        c == (unsigned char)stop3)
      return i;
  }
}

static void copy_token(char* rule, size_t rule_size, const char* text, size_t size) {
  if (rule_size == 0) return;
  if (size >= rule_size) size = rule_size - 1;
  memcpy(rule, text, size);
  rule[size] = '\0';
}

/* get_rule without the copy: points *code at the rule code in chain_rule
   ("*" when none applies), of *code_size bytes. */
static int find_rule(const char* chain_rule, const char* prev_pos, const char** code_out,
                     size_t* code_size_out) {
  const char* p = chain_rule;
  size_t prev_length = (size_t)-1; /* measured at the first qualifier */
  while (*p != '\0') {
    size_t first = token_size(p, '%', '/', '@');
    const char* code = p;
    size_t code_size = first;
    int applies = 1;
    if (p[first] == '%') {
      if (prev_length == (size_t)-1) prev_length = strlen(prev_pos);
      applies = contains(prev_pos, prev_length, p, first);
      code = p + first + 1;
      code_size = token_size(code, '/', '@', '/');
    }
    if (applies) {
      *code_out = code;
      *code_size_out = code_size;
      return code[code_size] == '@' ? njd_parse_int(code + code_size + 1) : 0;
    }
    p = code + code_size;
    p += token_size(p, '/', '/', '/');
    if (*p == '/') p++;
  }
  *code_out = "*";
  *code_size_out = 1;
  return 0;
}

int get_rule(const char* chain_rule, const char* prev_pos, char* rule, size_t rule_size) {
  const char* code;
  size_t code_size;
  int add = find_rule(chain_rule, prev_pos, &code, &code_size);
  copy_token(rule, rule_size, code, code_size);
  return add;
}

static int saturate(long long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return (int)value;
}

/* Whether the rule code of size bytes is the literal value. */
#define CODE_IS(value) (size == sizeof(value) - 1 && memcmp(rule, value, sizeof(value) - 1) == 0)

/* Sets *acc to the new accent of the phrase top for one rule code of size
   bytes; returns 0 when the code leaves it unchanged. */
static int accent_by_code(const char* rule, size_t size, int add, int top_acc, int mora_size,
                          int node_acc, int* acc) {
  long long m = mora_size;
  if (CODE_IS("F2")) {
    if (top_acc != 0) return 0;
    *acc = saturate(m + add);
  } else if (CODE_IS("F3")) {
    if (top_acc == 0) return 0;
    *acc = saturate(m + add);
  } else if (CODE_IS("F4")) {
    *acc = saturate(m + add);
  } else if (CODE_IS("F5") || CODE_IS("C4") || CODE_IS("P6")) {
    *acc = 0;
  } else if (CODE_IS("C1")) {
    *acc = saturate(m + node_acc);
  } else if (CODE_IS("C2")) {
    *acc = saturate(m + 1);
  } else if (CODE_IS("C3")) {
    *acc = mora_size;
  } else if (CODE_IS("P1")) {
    *acc = node_acc != 0 ? saturate(m + node_acc) : 0;
  } else if (CODE_IS("P2")) {
    *acc = saturate(node_acc != 0 ? m + node_acc : m + 1);
  } else if (CODE_IS("P14")) {
    if (node_acc == 0) return 0;
    *acc = saturate(m + node_acc);
  } else {
    return 0; /* "*", F1, C5 and unknown codes */
  }
  return 1;
}

#undef CODE_IS

/* Accent of a numeral P directly before the unit N (-1: unchanged). */
static int numeral_accent(const NJDNode* prev, const NJDNode* node) {
  static const char* const kDigits[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", NULL};
  static const char* const kBeforeTenFlat[] = {"五", "六", "八", NULL};
  static const char* const kHundredSecond[] = {"七", NULL};
  static const char* const kHundredFirst[] = {"三", "四", "九", "何", NULL};
  static const char* const kOkuSecond[] = {"一", "六", "七", "八", "幾", NULL};
  static const char* const kChouSecond[] = {"六", "七", NULL};
  const char* unit = NJDNode_get_string(node);
  const char* numeral = NJDNode_get_string(prev);
  if (is(unit, "十")) {
    if (is_one_of(numeral, kBeforeTenFlat) && node->next != NULL &&
        is_one_of(NJDNode_get_string(node->next), kDigits))
      return 0;
    return 1;
  }
  if (is(unit, "百")) {
    if (is_one_of(numeral, kHundredSecond)) return 2;
    if (is_one_of(numeral, kHundredFirst)) return 1;
    return saturate((long long)NJDNode_get_mora_size(prev) + NJDNode_get_mora_size(node));
  }
  if (is(unit, "千") || is(unit, "万")) return saturate((long long)NJDNode_get_mora_size(prev) + 1);
  if (is(unit, "億")) return is_one_of(numeral, kOkuSecond) ? 2 : 1;
  if (is(unit, "兆")) return is_one_of(numeral, kChouSecond) ? 2 : 1;
  return -1;
}

void njd_set_accent_type(NJD* njd) {
  NJDNode* node;
  NJDNode* top = NULL;
  int mora_size = 0;
  for (node = njd->head; node != NULL; node = node->next) {
    if (node == njd->head || NJDNode_get_chain_flag(node) != 1) {
      top = node;
      mora_size = 0;
    } else {
      const char* code;
      size_t code_size;
      int add =
          find_rule(NJDNode_get_chain_rule(node), NJDNode_get_pos(node->prev), &code, &code_size);
      int acc;
      if (accent_by_code(code, code_size, add, NJDNode_get_acc(top), mora_size,
                         NJDNode_get_acc(node), &acc))
        NJDNode_set_acc(top, acc);
    }
    if (node->prev != NULL && NJDNode_get_chain_flag(node) == 1 && is_numeral(node->prev) &&
        is_numeral(node)) {
      int acc = numeral_accent(node->prev, node);
      if (acc != -1) NJDNode_set_acc(node->prev, acc);
    }
    if (is(NJDNode_get_string(node), "十") && NJDNode_get_chain_flag(node) != 1 &&
        node->next != NULL && is_numeral(node->next))
      NJDNode_set_acc(node, 0);
    mora_size = saturate((long long)mora_size + NJDNode_get_mora_size(node));
  }
}
