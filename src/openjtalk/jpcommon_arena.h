/* Storage for records that are freed all at once: allocation by bumping an
   offset in chunks, emptied for reuse while keeping a chunk.

   The chunks are a list held in a `void*` of the owner (NULL: no chunk yet). */
#ifndef QUORLITH_OPENJTALK_JPCOMMON_ARENA_H
#define QUORLITH_OPENJTALK_JPCOMMON_ARENA_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* size bytes aligned for any type, not cleared; NULL when memory runs out. */
void* JPCommonArena_alloc(void** arena, size_t size);

/* Forgets every allocation; keeps one chunk of the usual size for reuse and
   frees the others. */
void JPCommonArena_reset(void** arena);

/* Frees every chunk. */
void JPCommonArena_free(void** arena);

#ifdef __cplusplus
}
#endif

#endif
