#include <stddef.h>
#include <string.h>

#include "jpcommon_label.h"
#include "jpcommon_label_line.h"

static const char kPausePhoneme[] = JPCOMMON_LABEL_PAUSE_PHONEME;
static const char kAbsent[] = JPCOMMON_LABEL_ABSENT;
static const char kQuestionFlag[] = JPCOMMON_LABEL_QUESTION_FLAG;
static const char kNoQuestionFlag[] = JPCOMMON_LABEL_NO_QUESTION_FLAG;

/* ---- label records ---- */

int JPCommonLabel_count_lines(JPCommonLabel* label) {
  const JPCommonLabelPhoneme* p;
  int n = 0;
  for (p = label->phoneme_head; p != NULL; p = p->next) n++;
  return n > 0 ? n + 2 : 0;
}

static inline int is_letter(char ch) {
  return (unsigned)((ch | 0x20) - 'a') < 26u;
}

/* The length of a phoneme text that a line carries as it is and the label
   parser reads back as the same text: 1 to 15 ASCII letters (short enough that
   no line is cut), not "xx". 0 for any other text. Asked on every phoneme: the
   usual one or two letters are read without a loop. */
static inline size_t plain_phoneme_size(const char* text) {
  size_t i;
  if (!is_letter(text[0])) return 0;
  if (text[1] == '\0') return 1;
  if (!is_letter(text[1])) return 0;
  /* kAbsent, compared in place */
  if (text[2] == '\0') return text[0] == kAbsent[0] && text[1] == kAbsent[1] ? 0 : 2;
  for (i = 2; text[i] != '\0'; i++) {
    if (i == 15 || !is_letter(text[i])) return 0;
  }
  return i;
}

/* The question flag that a question text stands for, or -1. */
static int question_flag(const char* text) {
  if (strcmp(text, kQuestionFlag) == 0) return 1;
  if (strcmp(text, kNoQuestionFlag) == 0) return 0;
  return -1;
}

int JPCommonLabel_make_records(JPCommonLabel* label, JPCommonLabelRecord* records, int count) {
  const JPCommonLabelAccentPhrase* a;
  const JPCommonLabelPhoneme* p = label->phoneme_head;
  /* The last inner line: F and I, like its text from "/E:" on, depend only on
     its phrase and group. */
  const JPCommonLabelRecord* shared = NULL;
  const JPCommonLabelAccentPhrase* shared_phrase = NULL;
  const JPCommonLabelBreathGroup* shared_group = NULL;
  JPCommonLabelLineCounts counts;
  int utterance[3];
  int numbers[8];
  const int n = count - 2;
  int k, i;

  if (count < 3 || JPCommonLabel_count_lines(label) != count) return 0;
  for (a = label->accent_head; a != NULL; a = a->next)
    if (question_flag(jpcommon_label_emotion(a)) < 0) return 0;
  JPCommonLabelLine_start_counts(&counts, label);
  JPCommonLabelLine_utterance_numbers(&counts, utterance);

  for (k = 0; k < count; k++) {
    JPCommonLabelRecord* r = &records[k];
    const int edge = k == 0 || k == n + 1;
    const JPCommonLabelPhoneme* own = k == 0       ? label->phoneme_head
                                      : k == n + 1 ? label->phoneme_tail
                                                   : p;
    const JPCommonLabelLineContext c = JPCommonLabelLine_context(k, n, own);
    const char* question;
    memset(r, 0, sizeof(*r));
    /* the line's p3, window entry k + 2 */
    r->phoneme = JPCommonLabelLine_window_text(edge ? NULL : own, k + 2, n);
    r->phoneme_size = plain_phoneme_size(r->phoneme);
    if (r->phoneme_size == 0) return 0;
    if (!edge) p = p->next;
    if (JPCommonLabelLine_mora_numbers(&counts, &c, numbers)) {
      r->has_mora = 1;
      for (i = 0; i < 3; i++) r->mora[i] = (short)numbers[i];
    }
    if (c.inner && shared != NULL && shared_phrase == c.phrase && shared_group == c.group) {
      r->has_phrase = shared->has_phrase;
      r->has_group = shared->has_group;
      memcpy(r->phrase, shared->phrase, sizeof(r->phrase));
      memcpy(r->group, shared->group, sizeof(r->group));
    } else if (c.inner) {
      if (JPCommonLabelLine_phrase_numbers(&counts, &c, numbers, &question)) {
        r->has_phrase = 1;
        r->phrase[0] = (unsigned char)numbers[0];
        r->phrase[1] = (unsigned char)numbers[1];
        r->phrase[2] = (unsigned char)question_flag(question);
        for (i = 2; i < 6; i++) r->phrase[i + 1] = (unsigned char)numbers[i];
      }
      if (JPCommonLabelLine_group_numbers(&counts, label, &c, numbers)) {
        r->has_group = 1;
        for (i = 0; i < 8; i++) r->group[i] = (unsigned char)numbers[i];
      }
      shared = r;
      shared_phrase = c.phrase;
      shared_group = c.group;
    }
    for (i = 0; i < 3; i++) r->utterance[i] = (unsigned char)utterance[i];
  }
  return 1;
}

/* Past these the lines clamp a2, f5 or i3, which tell the moras, phrases and
   groups apart. */
#define JPCOMMON_LABEL_PLAIN_MORAS 49
#define JPCOMMON_LABEL_PLAIN_PHRASES 49
#define JPCOMMON_LABEL_PLAIN_GROUPS 19

/* Whether the groups and their phrases are few enough that no line clamps
   their places, every phrase is in the group it points to, and every question
   text is a flag. */
static int plain_groups(const JPCommonLabel* label) {
  const JPCommonLabelBreathGroup* g;
  const JPCommonLabelAccentPhrase* a;
  int groups = 0, grouped = 0, phrases = 0;
  for (g = label->breath_head; g != NULL; g = g->next) {
    int in_group = 0;
    if (++groups > JPCOMMON_LABEL_PLAIN_GROUPS) return 0;
    for (a = g->head; a != NULL; a = a == g->tail ? NULL : a->next) {
      if (a->up != g || ++in_group > JPCOMMON_LABEL_PLAIN_PHRASES) return 0;
    }
    grouped += in_group;
  }
  for (a = label->accent_head; a != NULL; a = a->next) {
    if (a->emotion != NULL && question_flag(a->emotion) < 0) return 0;
    phrases++;
  }
  return phrases == grouped;
}

/* Is pause(p) for a phoneme of a plain text of that size. */
static inline int is_plain_pause(const char* text, size_t size) {
  return size == 3 && text[0] == kPausePhoneme[0] && text[1] == kPausePhoneme[1] &&
         text[2] == kPausePhoneme[2];
}

/* Ends the record of a phrase of count moras read up to last: they must be the
   moras of the phrase, few enough that no line clamps their places. The accent
   is then known. */
static int end_phrase_record(JPCommonLabelPhraseRecord* out, const JPCommonLabelAccentPhrase* a,
                             const JPCommonLabelMora* last, int count) {
  if (last != jpcommon_label_last_mora(a) || count > JPCOMMON_LABEL_PLAIN_MORAS) return 0;
  out->moras = count;
  out->accent = (unsigned char)jpcommon_label_clamp(a->accent == 0 ? count : a->accent, 1, 49);
  return 1;
}

/* The phonemes of one line each, in order: a pause ends the phrase before it,
   a new phrase or mora starts where the phoneme's record changes. The moras of
   a phrase are read along its own mora links, from its first to its last one,
   so that they are counted as they come. -1 when there are more than capacity
   moras; *phonemes counts the phonemes read. */
static int make_phrase_records(const JPCommonLabel* label, JPCommonLabelPhraseRecord* phrases,
                               JPCommonLabelMoraRecord* moras, int capacity, int* phrase_count,
                               int* mora_count, int* phonemes) {
  const JPCommonLabelAccentPhrase* phrase = NULL;
  const JPCommonLabelMora* mora = NULL;
  const JPCommonLabelPhoneme* p;
  JPCommonLabelPhraseRecord* out_phrase = NULL;
  JPCommonLabelMoraRecord* out_mora = NULL;
  int in_mora = 0;   /* phonemes of the current mora */
  int in_phrase = 0; /* moras of the current phrase */
  int np = 0, nm = 0, n = 0;

  if (label->phoneme_head == NULL || !plain_groups(label)) return 0;
  for (p = label->phoneme_head; p != NULL; p = p->next) {
    const char* text = p->phoneme;
    const size_t size = plain_phoneme_size(text);
    const JPCommonLabelMora* m = p->up;
    const JPCommonLabelAccentPhrase* pa;
    if (size == 0) return 0;
    n++;
    if (is_plain_pause(text, size)) {
      if (phrase != NULL && !end_phrase_record(out_phrase, phrase, mora, in_phrase)) return 0;
      phrase = NULL;
      mora = NULL;
      continue;
    }
    if (m == NULL) return 0;
    if (m == mora) { /* the same mora, so the same phrase */
      if (++in_mora > 2) return 0;
      out_mora->consonant = out_mora->vowel;
      out_mora->consonant_size = out_mora->vowel_size;
      out_mora->vowel = text;
      out_mora->vowel_size = (unsigned char)size;
      continue;
    }
    pa = m->up != NULL ? m->up->up : NULL;
    if (pa == NULL || pa->up == NULL) return 0;
    if (nm >= capacity) return -1;
    if (pa != phrase) {
      if (phrase != NULL && !end_phrase_record(out_phrase, phrase, mora, in_phrase)) return 0;
      if (m != jpcommon_label_first_mora(pa)) return 0;
      phrase = pa;
      out_phrase = &phrases[np++]; /* np <= nm */
      in_phrase = 0;
      out_phrase->pause = pa == pa->up->tail && pa->up != label->breath_tail;
      out_phrase->interrogative =
          pa->emotion != NULL ? (unsigned char)question_flag(pa->emotion) : 0;
    } else if (m != mora->next || mora == jpcommon_label_last_mora(pa)) {
      return 0;
    }
    mora = m;
    out_mora = &moras[nm++];
    out_mora->consonant = NULL;
    out_mora->consonant_size = 0;
    out_mora->vowel = text;
    out_mora->vowel_size = (unsigned char)size;
    in_phrase++;
    in_mora = 1;
  }
  if (phrase != NULL && !end_phrase_record(out_phrase, phrase, mora, in_phrase)) return 0;
  *phrase_count = np;
  *mora_count = nm;
  *phonemes = n;
  return 1;
}

int JPCommonLabel_make_phrase_records(JPCommonLabel* label, JPCommonLabelPhraseRecord* phrases,
                                      JPCommonLabelMoraRecord* moras, int count,
                                      int* phrase_count) {
  int np = 0, nm = 0, n = 0;
  if (count < 3) return 0;
  if (make_phrase_records(label, phrases, moras, count, &np, &nm, &n) != 1 || n != count - 2)
    return 0;
  *phrase_count = np;
  return 1;
}

int JPCommonLabel_make_phrase_records_within(JPCommonLabel* label,
                                             JPCommonLabelPhraseRecord* phrases,
                                             JPCommonLabelMoraRecord* moras, int capacity,
                                             int* phrase_count, int* mora_count) {
  int n = 0;
  return make_phrase_records(label, phrases, moras, capacity, phrase_count, mora_count, &n);
}
