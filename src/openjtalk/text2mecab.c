#include "text2mecab.h"

#include <stdio.h>
#include <string.h>

#include "frontend_prefix_index.h"
#include "frontend_text.h"
#include "text2mecab_table.h"

/* Length of the valid UTF-8 character at s, or 0 when s does not start one.
   Never reads past a NUL byte, so a sequence cut short by the end of the text
   is invalid. */
static size_t utf8_char_length(const unsigned char* s) {
  size_t length;
  unsigned char low = 0x80, high = 0xBF; /* allowed range of the second byte */
  size_t i;

  if (s[0] >= 0xC2 && s[0] <= 0xDF) {
    length = 2;
  } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
    length = 3;
    if (s[0] == 0xE0) low = 0xA0;  /* overlong */
    if (s[0] == 0xED) high = 0x9F; /* surrogates */
  } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
    length = 4;
    if (s[0] == 0xF0) low = 0x90;  /* overlong */
    if (s[0] == 0xF4) high = 0x8F; /* above U+10FFFF */
  } else {
    return 0;
  }
  if (s[1] < low || s[1] > high) return 0;
  for (i = 2; i < length; i++) {
    if (s[i] < 0x80 || s[i] > 0xBF) return 0;
  }
  return length;
}

/* Number of bytes of the broken sequence at s: its first byte and the
   continuation bytes that follow it, up to the length its first byte claims. */
static size_t broken_sequence_length(const unsigned char* s) {
  size_t claimed = 1, i;
  if (s[0] >= 0xC0 && s[0] <= 0xDF) {
    claimed = 2;
  } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
    claimed = 3;
  } else if (s[0] >= 0xF0 && s[0] <= 0xF7) {
    claimed = 4;
  }
  for (i = 1; i < claimed && s[i] >= 0x80 && s[i] <= 0xBF; i++) {
  }
  return i;
}

FRONTEND_PREFIX_INDEX(rule_index, &text2mecab_rules[0].key, sizeof(text2mecab_rules[0]),
                      TEXT2MECAB_RULE_COUNT)

static const Text2MecabRule* find_rule(const FrontendPrefixIndex* rules, const char* s) {
  long i = FrontendPrefixIndex_may_find(rules, s) ? FrontendPrefixIndex_find(rules, s) : -1;
  return i < 0 ? NULL : &text2mecab_rules[i];
}

int text2mecab(char* output, size_t size, const char* input) {
  const unsigned char* in;
  size_t out_length = 0;
  const FrontendPrefixIndex* rules;

  if (output == NULL || input == NULL || size == 0) return TEXT2MECAB_RESULT_INVALID_ARGUMENT;

  rules = rule_index_built();
  in = (const unsigned char*)input;
  while (*in != '\0') {
    const Text2MecabRule* rule = find_rule(rules, (const char*)in);
    if (rule != NULL) {
      size_t length = strlen(rule->replacement);
      if (out_length + length >= size) goto range_error;
      memcpy(output + out_length, rule->replacement, length);
      out_length += length;
      in += strlen(rule->key);
    } else if (*in <= 0x7F) {
      in++; /* control character or DEL */
    } else {
      size_t length = utf8_char_length(in);
      if (length == 0) {
        fprintf(stderr, "WARNING: text2mecab() in text2mecab: Wrong character.\n");
        in += broken_sequence_length(in);
        continue;
      }
      if (out_length + length >= size) goto range_error;
      /* two to four bytes */
      output[out_length] = (char)in[0];
      output[out_length + 1] = (char)in[1];
      if (length > 2) output[out_length + 2] = (char)in[2];
      if (length > 3) output[out_length + 3] = (char)in[3];
      out_length += length;
      in += length;
    }
  }
  output[out_length] = '\0';
  return TEXT2MECAB_RESULT_SUCCESS;

range_error:
  output[0] = '\0';
  return TEXT2MECAB_RESULT_RANGE_ERROR;
}
