/* Exact search over a table whose key is one to four texts, first match in
   table order, by hashing instead of comparing every entry. */
#ifndef QUORLITH_OPENJTALK_FRONTEND_EXACT_INDEX_H
#define QUORLITH_OPENJTALK_FRONTEND_EXACT_INDEX_H

#include <stddef.h>
#ifndef __cplusplus
#include <threads.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define FRONTEND_EXACT_INDEX_MAX_FIELDS 4

typedef struct {
  const char* first_key; /* address of the first key field of entry 0 */
  size_t stride;         /* bytes from one entry to the next */
  size_t count;
  size_t fields;         /* consecutive `const char*` key fields of an entry */
  int indexed;           /* 0: every lookup scans the table */
  size_t mask;           /* slot count - 1 */
  unsigned short* slots; /* entry number + 1, 0 for an empty slot */
} FrontendExactIndex;

/* Builds the index of count entries whose keys are `fields` consecutive
   `const char*` members starting at *first_key, entries stride bytes apart.
   Without memory, lookups fall back to the full scan. */
void FrontendExactIndex_build(FrontendExactIndex* index, const char* const* first_key,
                              size_t stride, size_t count, size_t fields);

/* The number of the first entry in table order whose key texts equal key[0]
   to key[fields - 1], or -1. A null text in the table equals nothing. */
long FrontendExactIndex_find(const FrontendExactIndex* index, const char* const* key);

/* Frees the index; lookups then scan the table. */
void FrontendExactIndex_clear(FrontendExactIndex* index);

#ifdef __cplusplus
}
#endif

/* Defines `static long name(const char* const* key)`: the entry number of the
   first entry whose key equals key, or -1; the index is built on the first
   call, once per process, from any thread. */
#define FRONTEND_EXACT_LOOKUP(name, first_key, stride, count, fields)                  \
  static FrontendExactIndex name##_index;                                              \
  static once_flag name##_once = ONCE_FLAG_INIT;                                       \
  static void name##_build(void) {                                                     \
    FrontendExactIndex_build(&name##_index, (first_key), (stride), (count), (fields)); \
  }                                                                                    \
  static long name(const char* const* key) {                                           \
    call_once(&name##_once, name##_build);                                             \
    return FrontendExactIndex_find(&name##_index, key);                                \
  }

#endif /* QUORLITH_OPENJTALK_FRONTEND_EXACT_INDEX_H */
