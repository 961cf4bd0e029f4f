/* Full-context label builder.

   Push the words of one utterance in order with JPCommonLabel_push_word,
   then JPCommonLabel_make writes one label line per phoneme plus a silence
   line at each end. JPCommonLabel_clear frees everything; initialize again
   before reuse. Problems in the words are warnings on standard error. */
#ifndef QUORLITH_OPENJTALK_JPCOMMON_LABEL_H
#define QUORLITH_OPENJTALK_JPCOMMON_LABEL_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _JPCommonLabelPhoneme {
  char* phoneme;
  struct _JPCommonLabelPhoneme* prev;
  struct _JPCommonLabelPhoneme* next;
  struct _JPCommonLabelMora* up; /* NULL for a pause */
} JPCommonLabelPhoneme;

typedef struct _JPCommonLabelMora {
  char* mora;
  struct _JPCommonLabelPhoneme* head;
  struct _JPCommonLabelPhoneme* tail;
  struct _JPCommonLabelMora* prev;
  struct _JPCommonLabelMora* next;
  struct _JPCommonLabelWord* up;
} JPCommonLabelMora;

typedef struct _JPCommonLabelWord {
  char* pron;
  char* pos;
  char* ctype;
  char* cform;
  struct _JPCommonLabelMora* head;
  struct _JPCommonLabelMora* tail;
  struct _JPCommonLabelWord* prev;
  struct _JPCommonLabelWord* next;
  struct _JPCommonLabelAccentPhrase* up;
} JPCommonLabelWord;

typedef struct _JPCommonLabelAccentPhrase {
  int accent;
  char* emotion; /* interrogative text, or NULL */
  struct _JPCommonLabelWord* head;
  struct _JPCommonLabelWord* tail;
  struct _JPCommonLabelAccentPhrase* prev;
  struct _JPCommonLabelAccentPhrase* next;
  struct _JPCommonLabelBreathGroup* up;
} JPCommonLabelAccentPhrase;

typedef struct _JPCommonLabelBreathGroup {
  struct _JPCommonLabelAccentPhrase* head;
  struct _JPCommonLabelAccentPhrase* tail;
  struct _JPCommonLabelBreathGroup* prev;
  struct _JPCommonLabelBreathGroup* next;
} JPCommonLabelBreathGroup;

typedef struct _JPCommonLabel {
  int size;
  char** feature;
  JPCommonLabelBreathGroup* breath_head;
  JPCommonLabelBreathGroup* breath_tail;
  JPCommonLabelAccentPhrase* accent_head;
  JPCommonLabelAccentPhrase* accent_tail;
  JPCommonLabelWord* word_head;
  JPCommonLabelWord* word_tail;
  JPCommonLabelMora* mora_head;
  JPCommonLabelMora* mora_tail;
  JPCommonLabelPhoneme* phoneme_head;
  JPCommonLabelPhoneme* phoneme_tail;
  int short_pause_flag;
  void* arena; /* the chunks holding the records */
} JPCommonLabel;

void JPCommonLabel_initialize(JPCommonLabel* label);

/* Adds one word. pron is katakana with "ー" and "’" marks, or "、" (pause)
   or "？" (question); pos, ctype and cform are label categories. */
void JPCommonLabel_push_word(JPCommonLabel* label, const char* pron, const char* pos,
                             const char* ctype, const char* cform, int acc, int chain_flag);

/* Builds the label lines. Without any phoneme no lines are made. If memory
   runs out, the label is left without lines. */
void JPCommonLabel_make(JPCommonLabel* label);

int JPCommonLabel_get_size(JPCommonLabel* label);

/* The lines (owned by the label), or NULL before a successful make. */
char** JPCommonLabel_get_feature(JPCommonLabel* label);

void JPCommonLabel_print(JPCommonLabel* label);
void JPCommonLabel_fprint(JPCommonLabel* label, FILE* fp);

void JPCommonLabel_clear(JPCommonLabel* label);

/* What one label line says for building accent phrases, without writing it:
   its own phoneme (p3) and the numbers of sections A, F, I and K, as
   JPCommonLabel_make writes them. A section written as "xx" has its flag 0
   and its numbers 0. */
typedef struct {
  const char* phoneme;        /* owned by the label */
  size_t phoneme_size;        /* its length */
  unsigned char has_mora;     /* A */
  unsigned char has_phrase;   /* F */
  unsigned char has_group;    /* I */
  short mora[3];              /* a1, a2, a3 */
  unsigned char phrase[7];    /* f1, f2, f3 (1: a question), f5, f6, f7, f8 */
  unsigned char group[8];     /* i1 to i8 */
  unsigned char utterance[3]; /* k1, k2, k3 */
} JPCommonLabelRecord;

/* The number of lines JPCommonLabel_make writes (the phonemes and a silence at
   each end), or 0 without any phoneme. */
int JPCommonLabel_count_lines(JPCommonLabel* label);

/* Writes the record of each of the count lines (count as JPCommonLabel_count_lines
   gives it) and returns 1. Returns 0, with the records unspecified, for a label
   that only its lines stand for: no phoneme, a different count, or a phoneme or
   question text that a line would not carry as a plain word of letters. */
int JPCommonLabel_make_records(JPCommonLabel* label, JPCommonLabelRecord* records, int count);

/* The accent phrases that the label lines make, read from the label itself
   for a label whose lines need no clamp to tell its phrases and moras apart. */
typedef struct {
  const char* consonant; /* owned by the label; NULL for a mora without one */
  const char* vowel;     /* owned by the label */
  unsigned char consonant_size;
  unsigned char vowel_size;
} JPCommonLabelMoraRecord;

typedef struct {
  int moras;                   /* its moras, the next ones in the mora records */
  unsigned char accent;        /* f2 */
  unsigned char pause;         /* 1: the last phrase of a breath group that is not the last */
  unsigned char interrogative; /* f3 */
} JPCommonLabelPhraseRecord;

/* Writes the phrases and moras of the label (at most count of each, count as
   JPCommonLabel_count_lines gives it), sets *phrase_count and returns 1.
   Returns 0 for a label left to its line records: one that
   JPCommonLabel_make_records refuses, a clamped position, a mora of more than
   two phonemes or an irregular tree. */
int JPCommonLabel_make_phrase_records(JPCommonLabel* label, JPCommonLabelPhraseRecord* phrases,
                                      JPCommonLabelMoraRecord* moras, int count, int* phrase_count);

/* Empties the label as JPCommonLabel_clear does (it is then initialized),
   keeping part of its storage for the next words. */
void JPCommonLabel_refresh(JPCommonLabel* label);

/* The phrases and moras of JPCommonLabel_make_phrase_records, with room for
   capacity of each and without the line count: sets *phrase_count and
   *mora_count and returns 1, returns 0 for a label left to its line records
   (and for one without any phoneme), or -1 for one of more than capacity moras
   (either for a label that is both), which room for JPCommonLabel_count_lines
   of each always holds. */
int JPCommonLabel_make_phrase_records_within(JPCommonLabel* label,
                                             JPCommonLabelPhraseRecord* phrases,
                                             JPCommonLabelMoraRecord* moras, int capacity,
                                             int* phrase_count, int* mora_count);

#ifdef __cplusplus
}
#endif

#endif
