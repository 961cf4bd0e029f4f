/* Text helpers shared by the front end's files. */
#ifndef QUORLITH_OPENJTALK_FRONTEND_TEXT_H
#define QUORLITH_OPENJTALK_FRONTEND_TEXT_H

#include <stdlib.h>
#include <string.h>

/* A malloc'ed copy of text, or NULL when memory runs out. */
static inline char* frontend_copy_text(const char* text) {
  size_t size = strlen(text) + 1;
  char* copy = (char*)malloc(size);
  if (copy != NULL) memcpy(copy, text, size);
  return copy;
}

/* Whether text begins with prefix. Compares in one pass and stops at the
   first difference, so it suits searching long tables at every position. */
static inline int frontend_starts_with(const char* text, const char* prefix) {
  for (; *prefix != '\0'; text++, prefix++) {
    if (*text != *prefix) return 0;
  }
  return 1;
}

/* The katakana U+30A0 to U+30FF, three bytes each in UTF-8. */
#define FRONTEND_KATAKANA_COUNT 96

/* The number of the katakana text begins with (0 for U+30A0), or -1. Reads no
   further than a byte that differs, so never past the terminator. */
static inline int frontend_katakana_at(const char* text) {
  const unsigned char* s = (const unsigned char*)text;
  unsigned int second, last, number;
  if (s[0] != 0xE3) return -1;
  second = (unsigned int)s[1] - 0x82u; /* 0 for U+30A0 to U+30BF, 1 for U+30C0 to U+30FF */
  if (second > 1u) return -1;
  /* E3 82 A0..BF and E3 83 80..BF, without a branch on which. */
  last = s[2];
  number = (second << 6) + last - 0xA0u;
  return (last & 0xC0u) == 0x80u && number < FRONTEND_KATAKANA_COUNT ? (int)number : -1;
}

#endif /* QUORLITH_OPENJTALK_FRONTEND_TEXT_H */
