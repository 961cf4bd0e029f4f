/* Storage for records that are freed all at once: allocation by bumping a
   pointer in chunks, emptied for reuse while keeping a chunk.

   The chunks are a list held in a `void*` of the owner (NULL: no chunk yet). */
#ifndef QUORLITH_OPENJTALK_JPCOMMON_ARENA_H
#define QUORLITH_OPENJTALK_JPCOMMON_ARENA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define JPCOMMON_ARENA_ALIGNMENT alignof(max_align_t)
#else
#define JPCOMMON_ARENA_ALIGNMENT _Alignof(max_align_t)
#endif

typedef struct JPCommonArenaChunk {
  struct JPCommonArenaChunk* next;
  char* at;  /* the next free byte, aligned for any type */
  char* end; /* the end of the chunk's room */
} JPCommonArenaChunk;

/* Adds a chunk with room for size bytes (a multiple of the alignment) and
   takes them from it; NULL when memory runs out. */
void* JPCommonArena_grow(void** arena, size_t size);

/* size bytes aligned for any type, not cleared; NULL when memory runs out. */
static inline void* JPCommonArena_alloc(void** arena, size_t size) {
  JPCommonArenaChunk* chunk = (JPCommonArenaChunk*)*arena;
  if (size > SIZE_MAX / 2) return NULL;
  size = (size + JPCOMMON_ARENA_ALIGNMENT - 1) & ~(size_t)(JPCOMMON_ARENA_ALIGNMENT - 1);
  if (chunk != NULL && size <= (size_t)(chunk->end - chunk->at)) {
    void* record = chunk->at;
    chunk->at += size;
    return record;
  }
  return JPCommonArena_grow(arena, size);
}

/* Forgets every allocation; keeps one chunk of the usual size for reuse and
   frees the others. */
void JPCommonArena_reset(void** arena);

/* Frees every chunk. */
void JPCommonArena_free(void** arena);

#ifdef __cplusplus
}
#endif

#endif
