/*
 * Hands out memory from a list of malloc'ed chunks with the newest at its head.
 * JPCommonArena_alloc takes bytes from the head alone and calls JPCommonArena_grow when they do
 * not fit, so the rest of an older chunk stays unused until a reset.
 */
#include "jpcommon_arena.h"

#include <stdlib.h>

#define ARENA_CHUNK_CAPACITY 16384

/* The chunk's header, rounded up so that its room is aligned for any type. */
#define ARENA_HEADER_SIZE                                                                   \
  ((sizeof(JPCommonArenaChunk) + JPCOMMON_ARENA_ALIGNMENT - 1) / JPCOMMON_ARENA_ALIGNMENT * \
   JPCOMMON_ARENA_ALIGNMENT)

static char* room_of(JPCommonArenaChunk* chunk) {
  return (char*)chunk + ARENA_HEADER_SIZE;
}

void* JPCommonArena_grow(void** arena, size_t size) {
  /* A request above the usual capacity gets a chunk of exactly its size, full at once; one of 96
     bytes leaves 16288 of 16384. */
  size_t capacity = size > ARENA_CHUNK_CAPACITY ? size : ARENA_CHUNK_CAPACITY;
  JPCommonArenaChunk* chunk;
  if (capacity > SIZE_MAX - ARENA_HEADER_SIZE) return NULL;
  chunk = malloc(ARENA_HEADER_SIZE + capacity);
  if (chunk == NULL) return NULL;
  chunk->next = *arena;
  chunk->at = room_of(chunk) + size;
  chunk->end = room_of(chunk) + capacity;
  *arena = chunk;
  return room_of(chunk);
}

void JPCommonArena_reset(void** arena) {
  JPCommonArenaChunk* chunk = *arena;
  JPCommonArenaChunk* kept = NULL;
  while (chunk != NULL) {
    JPCommonArenaChunk* next = chunk->next;
    /* Oversized chunks do not qualify, so one huge request does not hold its memory beyond the
       reset. */
    if (kept == NULL && chunk->end - room_of(chunk) == ARENA_CHUNK_CAPACITY) {
      kept = chunk;
    } else {
      free(chunk);
    }
    chunk = next;
  }
  if (kept != NULL) {
    kept->next = NULL;
    kept->at = room_of(kept);
  }
  *arena = kept;
}

void JPCommonArena_free(void** arena) {
  JPCommonArenaChunk* chunk = *arena;
  while (chunk != NULL) {
    JPCommonArenaChunk* next = chunk->next;
    free(chunk);
    chunk = next;
  }
  *arena = NULL;
}
