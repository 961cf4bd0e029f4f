/* Prefix search over a table of keys, first match in table order, without
   comparing every key: keys are grouped by their first character. */
#ifndef QUORLITH_OPENJTALK_FRONTEND_PREFIX_INDEX_H
#define QUORLITH_OPENJTALK_FRONTEND_PREFIX_INDEX_H

#include <stddef.h>
#ifndef __cplusplus
#include <threads.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define FRONTEND_PREFIX_INDEX_BUCKETS 1024

typedef struct {
  const char* first_key; /* address of the key field of entry 0 */
  size_t stride;         /* bytes from one entry to the next */
  size_t count;
  int indexed;             /* 0: every lookup scans the table (a key the index cannot place) */
  unsigned char leads[32]; /* bit b: some key begins with byte b */
  unsigned short start[FRONTEND_PREFIX_INDEX_BUCKETS + 1];
  unsigned short* order; /* entry numbers grouped by bucket, table order inside */
} FrontendPrefixIndex;

/* Builds the index of count entries whose `const char*` keys lie stride bytes
   apart from *first_key. Without memory, or for keys it cannot place, lookups
   fall back to the full scan. */
void FrontendPrefixIndex_build(FrontendPrefixIndex* index, const char* const* first_key,
                               size_t stride, size_t count);

/* The number of the first entry in table order whose key begins text, or -1. */
long FrontendPrefixIndex_find(const FrontendPrefixIndex* index, const char* text);

/* 0 when FrontendPrefixIndex_find would surely give -1 for text: no key
   begins with its first byte. */
static inline int FrontendPrefixIndex_may_find(const FrontendPrefixIndex* index, const char* text) {
  unsigned char lead = (unsigned char)text[0];
  return !index->indexed || (index->leads[lead >> 3] & (1u << (lead & 7u))) != 0;
}

#ifdef __cplusplus
}
#endif

/* Defines `static const FrontendPrefixIndex* name##_built(void)`: the index of
   the keys, built on the first call, once per process, from any thread. */
#define FRONTEND_PREFIX_INDEX(name, first_key, stride, count)                 \
  static FrontendPrefixIndex name##_index;                                    \
  static once_flag name##_once = ONCE_FLAG_INIT;                              \
  static void name##_build(void) {                                            \
    FrontendPrefixIndex_build(&name##_index, (first_key), (stride), (count)); \
  }                                                                           \
  static inline const FrontendPrefixIndex* name##_built(void) {               \
    call_once(&name##_once, name##_build);                                    \
    return &name##_index;                                                     \
  }

/* Also defines `static long name(const char* text)`: the entry number of the
   first key that begins text, or -1. */
#define FRONTEND_PREFIX_LOOKUP(name, first_key, stride, count) \
  FRONTEND_PREFIX_INDEX(name, first_key, stride, count)        \
  static inline long name(const char* text) {                  \
    return FrontendPrefixIndex_find(name##_built(), text);     \
  }

#endif /* QUORLITH_OPENJTALK_FRONTEND_PREFIX_INDEX_H */
