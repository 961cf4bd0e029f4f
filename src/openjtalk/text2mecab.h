/* Text normaliser: rewrites UTF-8 text into the form the analyser expects. */
#ifndef QUORLITH_OPENJTALK_TEXT2MECAB_H
#define QUORLITH_OPENJTALK_TEXT2MECAB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TEXT2MECAB_RESULT_SUCCESS 0
#define TEXT2MECAB_RESULT_INVALID_ARGUMENT 1
#define TEXT2MECAB_RESULT_RANGE_ERROR 2

/* Writes the normalised form of the NUL-terminated text input into output,
   which holds size bytes. Returns 0 on success, 1 for a missing argument or a
   size of 0 (output untouched), 2 when the result with its terminator would
   not fit (output emptied). */
int text2mecab(char* output, size_t size, const char* input);

#ifdef __cplusplus
}
#endif

#endif /* QUORLITH_OPENJTALK_TEXT2MECAB_H */
