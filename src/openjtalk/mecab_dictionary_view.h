/* What stock MeCab loads a dictionary directory from, unchanged: a neutral
   resource file (so no ~/.mecabrc or MECABRC affects analysis) and the
   directory itself when it has a dicrc; otherwise a private temporary
   directory of links to the dictionary's files beside a generated dicrc. */
#ifndef QUORLITH_OPENJTALK_MECAB_DICTIONARY_VIEW_H
#define QUORLITH_OPENJTALK_MECAB_DICTIONARY_VIEW_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  char* source;  /* the dictionary directory as given */
  char* root;    /* the temporary directory, or NULL when none is needed */
  char* rcfile;  /* resource file to give MeCab with -r: an empty file */
  char* dicdir;  /* directory to give MeCab with -d */
  char* problem; /* after a failed open: why the temporary directory could not
                    be built ("cannot make a temporary directory in /x: ..."),
                    or NULL when the dictionary itself is at fault */
} MecabDictionaryView;

void MecabDictionaryView_initialize(MecabDictionaryView* view);

/* Builds the view of dicdir, dropping any earlier one. Returns 1, or 0 when the
   dictionary cannot be listed or the temporary directory cannot be built;
   nothing but the problem text is left behind then. */
int MecabDictionaryView_open(MecabDictionaryView* view, const char* dicdir);

/* Whether the view is open and of dicdir. */
int MecabDictionaryView_is_of(const MecabDictionaryView* view, const char* dicdir);

/* Removes the temporary directory and everything in it, and the problem text. */
void MecabDictionaryView_clear(MecabDictionaryView* view);

#ifdef __cplusplus
}
#endif

#endif /* QUORLITH_OPENJTALK_MECAB_DICTIONARY_VIEW_H */
