/* A private temporary directory that lets stock MeCab load a dictionary
   directory unchanged: it holds a neutral resource file (so no ~/.mecabrc or
   MECABRC affects analysis) and, when the dictionary has no dicrc, links to
   the dictionary's files beside a generated dicrc. */
#ifndef QUORLITH_OPENJTALK_MECAB_DICTIONARY_VIEW_H
#define QUORLITH_OPENJTALK_MECAB_DICTIONARY_VIEW_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  char* root;   /* the temporary directory */
  char* rcfile; /* resource file to give MeCab with -r */
  char* dicdir; /* directory to give MeCab with -d */
} MecabDictionaryView;

void MecabDictionaryView_initialize(MecabDictionaryView* view);

/* Builds the view of dicdir. Returns 1, or 0 (nothing left behind) when the
   temporary directory cannot be made or the dictionary cannot be listed. */
int MecabDictionaryView_open(MecabDictionaryView* view, const char* dicdir);

/* Removes the temporary directory and everything in it. */
void MecabDictionaryView_clear(MecabDictionaryView* view);

#ifdef __cplusplus
}
#endif

#endif /* QUORLITH_OPENJTALK_MECAB_DICTIONARY_VIEW_H */
