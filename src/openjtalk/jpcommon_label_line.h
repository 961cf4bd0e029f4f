/* The numbers a full-context label line tells about its phoneme's mora,
   accent phrase, breath group and utterance, worked out from the label's
   records, for the line writer and the line records alike; the special texts
   the label builder's files share. C only. */
#ifndef QUORLITH_OPENJTALK_JPCOMMON_LABEL_LINE_H
#define QUORLITH_OPENJTALK_JPCOMMON_LABEL_LINE_H

#include "jpcommon_label.h"

#define JPCOMMON_LABEL_PAUSE_PHONEME "pau"
#define JPCOMMON_LABEL_ABSENT "xx"
#define JPCOMMON_LABEL_QUESTION_FLAG "1"
#define JPCOMMON_LABEL_NO_QUESTION_FLAG "0"

/* value clamped to lo..hi; wide enough for a difference of two ints. */
static inline int jpcommon_label_clamp(long long value, int lo, int hi) {
  if (value < lo) return lo;
  if (value > hi) return hi;
  return (int)value;
}

static inline const JPCommonLabelMora* jpcommon_label_first_mora(
    const JPCommonLabelAccentPhrase* a) {
  return a->head->head;
}

static inline const JPCommonLabelMora* jpcommon_label_last_mora(
    const JPCommonLabelAccentPhrase* a) {
  return a->tail->tail;
}

/* The question text of an accent phrase, "0" for none. */
static inline const char* jpcommon_label_emotion(const JPCommonLabelAccentPhrase* a) {
  return a->emotion != NULL ? a->emotion : JPCOMMON_LABEL_NO_QUESTION_FLAG;
}

/* Counts for the lines of one make. The records do not change while the lines
   are written, so each count is kept for the few phrases and groups around the
   current phoneme instead of walking their moras again on every line. */
#define JPCOMMON_LABEL_MEMO_SIZE 4

typedef struct {
  const JPCommonLabelAccentPhrase* phrase;
  int moras;
} JPCommonLabelPhraseCount;

typedef struct {
  const JPCommonLabelBreathGroup* group;
  int phrases;
  int moras;
} JPCommonLabelGroupCount;

typedef struct {
  /* the whole utterance, the same on every line */
  int groups;
  int phrases;
  int moras;
  JPCommonLabelPhraseCount phrase[JPCOMMON_LABEL_MEMO_SIZE];
  int phrase_next;
  int phrase_last; /* the slot found last */
  JPCommonLabelGroupCount group[JPCOMMON_LABEL_MEMO_SIZE];
  int group_next;
  /* where the group of the last line starts in the utterance (1-based) */
  const JPCommonLabelBreathGroup* place_group;
  int group_front;
  int phrase_front;
  int mora_front;
  /* the mora of the last line and its place in its accent phrase (1-based) */
  const JPCommonLabelAccentPhrase* front_phrase;
  const JPCommonLabelMora* front_mora;
  int front;
  /* the last accent phrase found in its group, its place there and that of its
     first mora (1-based) */
  const JPCommonLabelBreathGroup* place_phrase_group;
  const JPCommonLabelAccentPhrase* place_phrase;
  int place_phrase_front;
  int place_mora_front;
} JPCommonLabelLineCounts;

/* Line k of the n + 2 lines: the phoneme it describes (the first phoneme for the
   first line, the last one for the last) and that phoneme's records. */
typedef struct {
  const JPCommonLabelPhoneme* p;
  int first_line;
  int last_line;
  int pause_line;
  int inner; /* neither first nor last nor a pause */
  const JPCommonLabelMora* mora;
  const JPCommonLabelWord* word;
  const JPCommonLabelAccentPhrase* phrase;
  const JPCommonLabelBreathGroup* group;
} JPCommonLabelLineContext;

/* The counts of the whole utterance, nothing kept yet. */
void JPCommonLabelLine_start_counts(JPCommonLabelLineCounts* counts, const JPCommonLabel* label);

JPCommonLabelLineContext JPCommonLabelLine_context(int k, int n, const JPCommonLabelPhoneme* p);

/* The text of window entry j of n phonemes (xx, xx, sil, phonemes, sil, xx, xx),
   q being its phoneme or NULL. */
const char* JPCommonLabelLine_window_text(const JPCommonLabelPhoneme* q, int j, int n);

/* A (a1, a2, a3): the mora in its accent phrase. 0 when the line has none. */
int JPCommonLabelLine_mora_numbers(JPCommonLabelLineCounts* counts,
                                   const JPCommonLabelLineContext* c, int a[3]);

/* F: the accent phrase in its breath group, f1, f2, f5, f6, f7 and f8 in f, the
   question flag text (f3) in *question. 0 when the line has none. */
int JPCommonLabelLine_phrase_numbers(JPCommonLabelLineCounts* counts,
                                     const JPCommonLabelLineContext* c, int f[6],
                                     const char** question);

/* I (i1 to i8): the breath group in the utterance. 0 when the line has none. */
int JPCommonLabelLine_group_numbers(JPCommonLabelLineCounts* counts, JPCommonLabel* label,
                                    const JPCommonLabelLineContext* c, int i[8]);

/* K (k1, k2, k3): the utterance, the same on every line. */
void JPCommonLabelLine_utterance_numbers(const JPCommonLabelLineCounts* counts, int k[3]);

/* Frees the lines of JPCommonLabel_make; the label then has none. */
void JPCommonLabelLine_free(JPCommonLabel* label);

#endif /* QUORLITH_OPENJTALK_JPCOMMON_LABEL_LINE_H */
