#include "jpcommon_arena.h"

#include <stdint.h>
#include <stdlib.h>

typedef struct ArenaChunk {
  struct ArenaChunk* next;
  size_t used;
  size_t capacity;
  max_align_t data[];
} ArenaChunk;

#define ARENA_CHUNK_CAPACITY 16384
#define ARENA_ALIGNMENT _Alignof(max_align_t)

/* Adds a chunk with room for size bytes in front of the list. */
static ArenaChunk* add_chunk(void** arena, size_t size) {
  size_t capacity = size > ARENA_CHUNK_CAPACITY ? size : ARENA_CHUNK_CAPACITY;
  ArenaChunk* chunk = malloc(sizeof(ArenaChunk) + capacity);
  if (chunk == NULL) return NULL;
  chunk->next = *arena;
  chunk->used = 0;
  chunk->capacity = capacity;
  *arena = chunk;
  return chunk;
}

void* JPCommonArena_alloc(void** arena, size_t size) {
  ArenaChunk* chunk = *arena;
  void* record;
  if (size > SIZE_MAX / 2) return NULL;
  size = (size + ARENA_ALIGNMENT - 1) & ~(size_t)(ARENA_ALIGNMENT - 1);
  if (chunk == NULL || chunk->capacity - chunk->used < size) {
    chunk = add_chunk(arena, size);
    if (chunk == NULL) return NULL;
  }
  record = (char*)chunk->data + chunk->used;
  chunk->used += size;
  return record;
}

void JPCommonArena_reset(void** arena) {
  ArenaChunk* chunk = *arena;
  ArenaChunk* kept = NULL;
  while (chunk != NULL) {
    ArenaChunk* next = chunk->next;
    if (kept == NULL && chunk->capacity == ARENA_CHUNK_CAPACITY) {
      kept = chunk;
    } else {
      free(chunk);
    }
    chunk = next;
  }
  if (kept != NULL) {
    kept->next = NULL;
    kept->used = 0;
  }
  *arena = kept;
}

void JPCommonArena_free(void** arena) {
  ArenaChunk* chunk = *arena;
  while (chunk != NULL) {
    ArenaChunk* next = chunk->next;
    free(chunk);
    chunk = next;
  }
  *arena = NULL;
}
