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

#endif /* QUORLITH_OPENJTALK_FRONTEND_TEXT_H */
