/*
 * A hash table of entry numbers over a table that stays where it is: keys are read in place, so
 * the table must outlive the index. Build fills the slots by linear probing, and find walks the
 * same path until a match or an empty slot. Where no index could be built, find scans the table
 * with the same result.
 */
#include "frontend_exact_index.h"

#include <stdlib.h>
#include <string.h>

static const char* field_at(const FrontendExactIndex* index, size_t i, size_t f) {
  /* stride counts bytes, hence the char pointer arithmetic; the fields of one key lie side by side
     as pointers. */
  return *(const char* const*)(index->first_key + i * index->stride + f * sizeof(const char*));
}

static int matches(const FrontendExactIndex* index, size_t i, const char* const* key) {
  size_t f;
  for (f = 0; f < index->fields; f++) {
    const char* text = field_at(index, i, f);
    if (text == NULL || strcmp(text, key[f]) != 0) return 0; /* a null text equals nothing */
  }
  return 1;
}

/* FNV-1a over the texts, each followed by a byte no UTF-8 text holds. */
static size_t hash_of(const char* const* key, size_t fields) {
  size_t f;
  unsigned long long h = 14695981039346656037ull;
  for (f = 0; f < fields; f++) {
    const unsigned char* s = (const unsigned char*)key[f];
    for (; *s != 0; s++) h = (h ^ *s) * 1099511628211ull;
    /* The closing byte keeps field borders in the hash: {"ab", "c"} and {"a", "bc"} feed it
       different bytes. */
    h = (h ^ 0xFFu) * 1099511628211ull;
  }
  /* The mask keeps only low bits, so higher ones are folded into them first. */
  return (size_t)(h ^ (h >> 29));
}

static long scan(const FrontendExactIndex* index, const char* const* key) {
  size_t i;
  for (i = 0; i < index->count; i++) {
    if (matches(index, i, key)) return (long)i;
  }
  return -1;
}

void FrontendExactIndex_build(FrontendExactIndex* index, const char* const* first_key,
                              size_t stride, size_t count, size_t fields) {
  size_t i, f, slot_count = 1;
  index->first_key = (const char*)first_key;
  index->stride = stride;
  index->count = count;
  index->fields = fields;
  index->indexed = 0;
  index->mask = 0;
  index->slots = NULL;
  /* Slots hold entry number + 1 in 16 bits with 0 for empty, which bounds count; the field limit
     guards the key array below. */
  if (count == 0 || count >= 65535 || fields == 0 || fields > FRONTEND_EXACT_INDEX_MAX_FIELDS) {
    return;
  }
  while (slot_count < 2 * count) slot_count *= 2;
  /* Kept for the life of the process, like the tables it indexes. */
  index->slots = (unsigned short*)calloc(slot_count, sizeof(unsigned short));
  if (index->slots == NULL) return;
  /* The slot count is a power of two, so the mask stands in for a modulo. It is at least twice
     count (5 entries get 16 slots, mask 15), so a probe always meets an empty slot and ends. */
  index->mask = slot_count - 1;
  for (i = 0; i < count; i++) {
    const char* key[FRONTEND_EXACT_INDEX_MAX_FIELDS];
    size_t slot;
    int complete = 1;
    for (f = 0; f < fields; f++) {
      key[f] = field_at(index, i, f);
      if (key[f] == NULL) complete = 0;
    }
    /* An entry with a null text can never match, and hash_of would read through the null. */
    if (!complete) continue;
    slot = hash_of(key, fields) & index->mask;
    for (; index->slots[slot] != 0; slot = (slot + 1) & index->mask) {
      if (matches(index, index->slots[slot] - 1u, key)) break; /* an earlier entry wins */
    }
    /* The slot is still taken if the loop stopped at an equal key, and the later duplicate is
       dropped. */
    if (index->slots[slot] == 0) index->slots[slot] = (unsigned short)(i + 1);
  }
  index->indexed = 1;
}

long FrontendExactIndex_find(const FrontendExactIndex* index, const char* const* key) {
  size_t slot;
  if (!index->indexed) return scan(index, key);
  slot = hash_of(key, index->fields) & index->mask;
  for (; index->slots[slot] != 0; slot = (slot + 1) & index->mask) {
    if (matches(index, index->slots[slot] - 1u, key)) return (long)index->slots[slot] - 1;
  }
  return -1;
}

/* The table's address and sizes stay set, which is what lets find go on by scanning. */
void FrontendExactIndex_clear(FrontendExactIndex* index) {
  free(index->slots);
  index->slots = NULL;
  index->indexed = 0;
}
