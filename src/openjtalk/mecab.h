/* Facade over the MeCab morphological analyser. */
#ifndef QUORLITH_OPENJTALK_MECAB_H
#define QUORLITH_OPENJTALK_MECAB_H

#include <stddef.h>

#include "mecab_dictionary_view.h"
#include "njd.h"

#ifdef __cplusplus
extern "C" {
#endif

struct mecab_model_t;
struct mecab_t;
struct mecab_lattice_t;

typedef struct _Mecab {
  char** feature; /* "surface,feature" per morpheme of the last analysis, or NULL */
  int size;       /* number of entries of feature */
  void* block;    /* holds feature and its texts; kept for the next analysis */
  size_t block_size;
  struct mecab_model_t* model;
  struct mecab_t* tagger;
  struct mecab_lattice_t* lattice;
  MecabDictionaryView view; /* what MeCab loads the dictionary from */
} Mecab;

int Mecab_initialize(Mecab* m);

/* Loads the dictionary directory dicdir, and the compiled user dictionary
   userdic unless it is NULL. Drops any earlier dictionary first. Returns 1 on
   success, 0 on failure (nothing loaded). The view of dicdir is built by the
   first load of that directory and kept for later loads until Mecab_clear;
   view.problem says why it could not be built. */
int Mecab_load(Mecab* m, const char* dicdir);
int Mecab_load_with_userdic(Mecab* m, const char* dicdir, const char* userdic);

/* Analyses one NUL-terminated sentence. Returns 1 on success, 0 on failure.
   A sentence without morphemes succeeds and leaves no feature array. */
int Mecab_analysis(Mecab* m, const char* str);

/* Analyses str as Mecab_analysis does, but pushes onto njd the nodes
   mecab2njd would make of the feature texts, read straight from the
   morphemes, and leaves no feature array. *size (when not NULL) gets the
   number of morphemes. Returns 1 on success, 0 on failure. */
int Mecab_analysis_to_njd(Mecab* m, const char* str, NJD* njd, int* size);

int Mecab_print(Mecab* m);
int Mecab_get_size(Mecab* m);
char** Mecab_get_feature(Mecab* m);
int Mecab_refresh(Mecab* m);
/* Drops the loaded dictionary, as a failed load does, and keeps the view. */
int Mecab_unload(Mecab* m);
/* Drops the dictionary and removes the view. */
int Mecab_clear(Mecab* m);

#ifdef __cplusplus
}
#endif

#endif /* QUORLITH_OPENJTALK_MECAB_H */
