#include "frontend_prefix_index.h"

#include <stdlib.h>

#include "frontend_text.h"

static const char* key_at(const FrontendPrefixIndex* index, size_t i) {
  return *(const char* const*)((const char*)index->first_key + i * index->stride);
}

/* The bucket of the character text begins with, or -1 when the text is empty
   or does not begin with a whole UTF-8 character. */
static int bucket_of(const char* text) {
  const unsigned char* s = (const unsigned char*)text;
  unsigned int b1, b2;
  if (s[0] == 0) return -1;
  if (s[0] < 0x80) return s[0];
  if (s[0] < 0xC0 || s[0] > 0xF7) return -1;
  if (s[1] < 0x80 || s[1] > 0xBF) return -1;
  b1 = s[1] & 0x3Fu;
  b2 = 0;
  if (s[0] >= 0xE0) {
    if (s[2] < 0x80 || s[2] > 0xBF) return -1;
    b2 = s[2] & 0x3Fu;
  }
  return (int)((((b1 & 0x0Fu) << 6 | b2) ^ (s[0] * 7u)) % FRONTEND_PREFIX_INDEX_BUCKETS);
}

static long scan(const FrontendPrefixIndex* index, const char* text) {
  size_t i;
  for (i = 0; i < index->count; i++) {
    if (frontend_starts_with(text, key_at(index, i))) return (long)i;
  }
  return -1;
}

void FrontendPrefixIndex_build(FrontendPrefixIndex* index, const char* const* first_key,
                               size_t stride, size_t count) {
  size_t i, b;
  unsigned short fill[FRONTEND_PREFIX_INDEX_BUCKETS];
  index->first_key = (const char*)first_key;
  index->stride = stride;
  index->count = count;
  index->indexed = 0;
  index->order = NULL;
  if (count == 0 || count > 65535) return;
  for (b = 0; b <= FRONTEND_PREFIX_INDEX_BUCKETS; b++) index->start[b] = 0;
  for (b = 0; b < sizeof(index->leads); b++) index->leads[b] = 0;
  for (i = 0; i < count; i++) {
    const char* key = key_at(index, i);
    int bucket = key != NULL ? bucket_of(key) : -1;
    unsigned char lead;
    if (bucket < 0) return; /* an empty or broken key matches where the index cannot tell */
    index->start[bucket + 1]++;
    lead = (unsigned char)key[0];
    index->leads[lead >> 3] |= (unsigned char)(1u << (lead & 7u));
  }
  for (b = 0; b < FRONTEND_PREFIX_INDEX_BUCKETS; b++) {
    index->start[b + 1] = (unsigned short)(index->start[b + 1] + index->start[b]);
    fill[b] = index->start[b];
  }
  /* Kept for the life of the process, like the tables it indexes. */
  index->order = (unsigned short*)malloc(count * sizeof(unsigned short));
  if (index->order == NULL) return;
  for (i = 0; i < count; i++) index->order[fill[bucket_of(key_at(index, i))]++] = (unsigned short)i;
  index->indexed = 1;
}

long FrontendPrefixIndex_find(const FrontendPrefixIndex* index, const char* text) {
  int bucket;
  unsigned short k;
  if (!index->indexed) return scan(index, text);
  if (!FrontendPrefixIndex_may_find(index, text)) return -1;
  bucket = bucket_of(text);
  /* Every key begins with a whole character, so none begins such a text. */
  if (bucket < 0) return -1;
  for (k = index->start[bucket]; k < index->start[bucket + 1]; k++) {
    if (frontend_starts_with(text, key_at(index, index->order[k]))) return (long)index->order[k];
  }
  return -1;
}
