#include "jpcommon_label_line.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define JPCOMMON_LABEL_BUFFER_SIZE 1024

static const char kPausePhoneme[] = JPCOMMON_LABEL_PAUSE_PHONEME;
static const char kSilence[] = "sil";
static const char kAbsent[] = JPCOMMON_LABEL_ABSENT;

/* ---- counting ---- */

/* Defines name(first, last, found): the records from first to last inclusive,
   along the next links, telling in *found (unless NULL) whether last was
   reached. */
#define JPCOMMON_LABEL_COUNT(name, type)                             \
  static int name(const type* first, const type* last, int* found) { \
    int n = 0, reached = 0;                                          \
    for (; first != NULL; first = first->next) {                     \
      n++;                                                           \
      if (first == last) {                                           \
        reached = 1;                                                 \
        break;                                                       \
      }                                                              \
    }                                                                \
    if (found != NULL) *found = reached;                             \
    return n;                                                        \
  }

JPCOMMON_LABEL_COUNT(count_moras, JPCommonLabelMora)
JPCOMMON_LABEL_COUNT(count_phrases, JPCommonLabelAccentPhrase)
JPCOMMON_LABEL_COUNT(count_groups, JPCommonLabelBreathGroup)

static int phrase_moras(const JPCommonLabelAccentPhrase* a) {
  return count_moras(jpcommon_label_first_mora(a), jpcommon_label_last_mora(a), NULL);
}

static int group_moras(const JPCommonLabelBreathGroup* g) {
  return count_moras(jpcommon_label_first_mora(g->head), jpcommon_label_last_mora(g->tail), NULL);
}

static int group_phrases(const JPCommonLabelBreathGroup* g) {
  return count_phrases(g->head, g->tail, NULL);
}

static const JPCommonLabelWord* word_of(const JPCommonLabelPhoneme* p) {
  return p != NULL && p->up != NULL ? p->up->up : NULL;
}

static const JPCommonLabelAccentPhrase* phrase_of(const JPCommonLabelPhoneme* p) {
  const JPCommonLabelWord* w = word_of(p);
  return w != NULL ? w->up : NULL;
}

static const JPCommonLabelBreathGroup* group_of(const JPCommonLabelPhoneme* p) {
  const JPCommonLabelAccentPhrase* a = phrase_of(p);
  return a != NULL ? a->up : NULL;
}

/* Compared in place: asked on every line. */
static int is_pause(const JPCommonLabelPhoneme* p) {
  const char* t;
  if (p == NULL) return 0;
  t = p->phoneme;
  return t[0] == kPausePhoneme[0] && t[1] == kPausePhoneme[1] && t[2] == kPausePhoneme[2] &&
         t[3] == '\0';
}

/* ---- line text ---- */

typedef struct {
  char text[JPCOMMON_LABEL_BUFFER_SIZE];
  size_t size;
} LineBuffer;

/* Appends text, cut where the line is full; the text stays terminated. The
   pieces are a few bytes long, so a plain loop beats strlen and memcpy. */
static void put_text(LineBuffer* b, const char* text) {
  char* out = b->text + b->size;
  char* const end = b->text + sizeof(b->text) - 1;
  while (out < end && *text != '\0') *out++ = *text++;
  *out = '\0';
  b->size = (size_t)(out - b->text);
}

/* Appends the first n bytes of text, cut where the line is full. With n known
   at compile time the copy is a few moves. */
static void put_bytes(LineBuffer* b, const char* text, size_t n) {
  const size_t room = sizeof(b->text) - 1 - b->size;
  if (n <= room) {
    memcpy(b->text + b->size, text, n);
  } else {
    memcpy(b->text + b->size, text, room);
    n = room;
  }
  b->size += n;
  b->text[b->size] = '\0';
}

/* Appends a string literal. */
#define put_literal(b, text) put_bytes((b), (text), sizeof(text) - 1)

/* Appends value in decimal (as "%d" writes it). */
static void put_int(LineBuffer* b, int value) {
  char digits[16];
  char* const end = digits + sizeof(digits);
  char* d = end;
  unsigned int magnitude = value < 0 ? 0u - (unsigned int)value : (unsigned int)value;
  if (value >= 0 && value < 100) { /* nearly every field */
    digits[0] = (char)('0' + value / 10);
    digits[1] = (char)('0' + value % 10);
    if (value < 10)
      put_bytes(b, digits + 1, 1);
    else
      put_bytes(b, digits, 2);
    return;
  }
  do {
    *--d = (char)('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0u);
  if (value < 0) *--d = '-';
  put_bytes(b, d, (size_t)(end - d));
}

/* Appends prefix (a string literal), then value. */
#define put_field(b, prefix, value) (put_literal((b), (prefix)), put_int((b), (value)))

/* Appends the three codes of w (or "xx" each), each after its separator. */
static void put_word_codes(LineBuffer* b, const char* prefix, const char* sep1, const char* sep2,
                           const JPCommonLabelWord* w) {
  put_text(b, prefix);
  put_text(b, w != NULL ? w->pos : kAbsent);
  put_text(b, sep1);
  put_text(b, w != NULL ? w->ctype : kAbsent);
  put_text(b, sep2);
  put_text(b, w != NULL ? w->cform : kAbsent);
}

static int counted_phrase_moras(JPCommonLabelLineCounts* c, const JPCommonLabelAccentPhrase* a) {
  JPCommonLabelPhraseCount* slot;
  int i;
  if (c->phrase[c->phrase_last].phrase == a) return c->phrase[c->phrase_last].moras;
  for (i = 0; i < JPCOMMON_LABEL_MEMO_SIZE; i++) {
    if (c->phrase[i].phrase == a) {
      c->phrase_last = i;
      return c->phrase[i].moras;
    }
  }
  c->phrase_last = c->phrase_next;
  slot = &c->phrase[c->phrase_next];
  c->phrase_next = (c->phrase_next + 1) % JPCOMMON_LABEL_MEMO_SIZE;
  slot->phrase = a;
  slot->moras = phrase_moras(a);
  return slot->moras;
}

/* count_moras(jpcommon_label_first_mora(a), m), one step on from the last line's mora
   when m follows it. */
static int counted_mora_front(JPCommonLabelLineCounts* c, const JPCommonLabelAccentPhrase* a,
                              const JPCommonLabelMora* m) {
  const JPCommonLabelMora* at;
  int n = 0;
  if (c->front_phrase == a) {
    if (c->front_mora == m) return c->front;
    if (c->front_mora->next == m) {
      c->front_mora = m;
      return ++c->front;
    }
  }
  for (at = jpcommon_label_first_mora(a); at != NULL; at = at->next) {
    n++;
    if (at == m) {
      c->front_phrase = a;
      c->front_mora = m;
      c->front = n;
      return n;
    }
  }
  c->front_phrase = NULL; /* m is not in the list after the phrase's first mora */
  return n;
}

/* Accent type where 0 (flat) counts as the number of moras. */
static int counted_phrase_accent(JPCommonLabelLineCounts* c, const JPCommonLabelAccentPhrase* a) {
  return a->accent == 0 ? counted_phrase_moras(c, a) : a->accent;
}

static const JPCommonLabelGroupCount* counted_group(JPCommonLabelLineCounts* c,
                                                    const JPCommonLabelBreathGroup* g) {
  JPCommonLabelGroupCount* slot;
  int i;
  for (i = 0; i < JPCOMMON_LABEL_MEMO_SIZE; i++)
    if (c->group[i].group == g) return &c->group[i];
  slot = &c->group[c->group_next];
  c->group_next = (c->group_next + 1) % JPCOMMON_LABEL_MEMO_SIZE;
  slot->group = g;
  slot->phrases = group_phrases(g);
  slot->moras = group_moras(g);
  return slot;
}

/* count_phrases(g->head, a) in *front and count_moras(jpcommon_label_first_mora(g->head),
   jpcommon_label_first_mora(a)) in *mora_front. A phrase found after the last one found
   in g is counted on from it. */
static void place_phrase(JPCommonLabelLineCounts* c, const JPCommonLabelBreathGroup* g,
                         const JPCommonLabelAccentPhrase* a, int* front, int* mora_front) {
  int found_phrase, found_mora;
  if (c->place_phrase != NULL && c->place_phrase_group == g) {
    const JPCommonLabelAccentPhrase* last = c->place_phrase;
    if (last != a) {
      const int steps = count_phrases(last, a, &found_phrase) - 1;
      const int mora_steps =
          count_moras(jpcommon_label_first_mora(last), jpcommon_label_first_mora(a), &found_mora) -
          1;
      if (found_phrase && found_mora) {
        c->place_phrase = a;
        c->place_phrase_front += steps;
        c->place_mora_front += mora_steps;
      }
    } else {
      found_phrase = found_mora = 1;
    }
    if (found_phrase && found_mora) {
      *front = c->place_phrase_front;
      *mora_front = c->place_mora_front;
      return;
    }
  }
  *front = count_phrases(g->head, a, &found_phrase);
  *mora_front =
      count_moras(jpcommon_label_first_mora(g->head), jpcommon_label_first_mora(a), &found_mora);
  c->place_phrase = found_phrase && found_mora ? a : NULL;
  c->place_phrase_group = g;
  c->place_phrase_front = *front;
  c->place_mora_front = *mora_front;
}

/* Sets the place of g in the utterance. The group after the last one is one
   step on from it; any other group is counted from the utterance start. */
static void place_group(JPCommonLabelLineCounts* c, JPCommonLabel* label,
                        const JPCommonLabelBreathGroup* g) {
  const JPCommonLabelBreathGroup* last = c->place_group;
  if (last == g) return;
  if (last != NULL && last->next == g && last->tail->next == g->head &&
      jpcommon_label_last_mora(last->tail)->next == jpcommon_label_first_mora(g->head)) {
    const JPCommonLabelGroupCount* counted = counted_group(c, last);
    c->group_front += 1;
    c->phrase_front += counted->phrases;
    c->mora_front += counted->moras;
  } else {
    c->group_front = count_groups(label->breath_head, g, NULL);
    c->phrase_front = count_phrases(label->accent_head, g->head, NULL);
    c->mora_front = count_moras(label->mora_head, jpcommon_label_first_mora(g->head), NULL);
  }
  c->place_group = g;
}

/* ---- the numbers of a line ---- */

JPCommonLabelLineContext JPCommonLabelLine_context(int k, int n, const JPCommonLabelPhoneme* p) {
  JPCommonLabelLineContext c;
  c.p = p;
  c.first_line = k == 0;
  c.last_line = k == n + 1;
  c.pause_line = !c.first_line && !c.last_line && is_pause(p);
  c.inner = !c.first_line && !c.last_line && !c.pause_line;
  c.mora = c.pause_line ? NULL : p->up;
  c.word = word_of(p);
  c.phrase = phrase_of(p);
  c.group = group_of(p);
  return c;
}

/* The text of window entry j of n phonemes (xx, xx, sil, phonemes, sil, xx, xx),
   q being its phoneme or NULL. */
const char* JPCommonLabelLine_window_text(const JPCommonLabelPhoneme* q, int j, int n) {
  return q != NULL ? q->phoneme : (j == 2 || j == n + 3) ? kSilence : kAbsent;
}

/* A (a1, a2, a3): the mora in its accent phrase. 0 when the line has none. */
int JPCommonLabelLine_mora_numbers(JPCommonLabelLineCounts* counts,
                                   const JPCommonLabelLineContext* c, int a[3]) {
  int moras, front;
  if (!c->inner || c->mora == NULL || c->phrase == NULL) return 0;
  moras = counted_phrase_moras(counts, c->phrase);
  front = counted_mora_front(counts, c->phrase, c->mora);
  /* counted_phrase_accent, with the count at hand */
  a[0] = jpcommon_label_clamp(
      (long long)front - (c->phrase->accent == 0 ? moras : c->phrase->accent), -49, 49);
  a[1] = jpcommon_label_clamp(front, 1, 49);
  a[2] = jpcommon_label_clamp(moras - front + 1, 1, 49);
  return 1;
}

/* F: the accent phrase in its breath group, f1, f2, f5, f6, f7 and f8 in f, the
   question flag text (f3) in *question. 0 when the line has none. */
int JPCommonLabelLine_phrase_numbers(JPCommonLabelLineCounts* counts,
                                     const JPCommonLabelLineContext* c, int f[6],
                                     const char** question) {
  int moras, phrases, front, gmoras, mfront;
  if (!c->inner || c->phrase == NULL || c->group == NULL) return 0;
  moras = counted_phrase_moras(counts, c->phrase);
  phrases = counted_group(counts, c->group)->phrases;
  place_phrase(counts, c->group, c->phrase, &front, &mfront);
  gmoras = counted_group(counts, c->group)->moras;
  f[0] = jpcommon_label_clamp(moras, 1, 49);
  f[1] = jpcommon_label_clamp(counted_phrase_accent(counts, c->phrase), 1, 49);
  *question = jpcommon_label_emotion(c->phrase);
  f[2] = jpcommon_label_clamp(front, 1, 49);
  f[3] = jpcommon_label_clamp(phrases - front + 1, 1, 49);
  f[4] = jpcommon_label_clamp(mfront, 1, 99);
  f[5] = jpcommon_label_clamp(gmoras - mfront + 1, 1, 99);
  return 1;
}

/* I (i1 to i8): the breath group in the utterance. 0 when the line has none. */
int JPCommonLabelLine_group_numbers(JPCommonLabelLineCounts* counts, JPCommonLabel* label,
                                    const JPCommonLabelLineContext* c, int i[8]) {
  const JPCommonLabelGroupCount* counted;
  if (!c->inner || c->group == NULL) return 0;
  place_group(counts, label, c->group);
  counted = counted_group(counts, c->group);
  i[0] = jpcommon_label_clamp(counted->phrases, 1, 49);
  i[1] = jpcommon_label_clamp(counted->moras, 1, 99);
  i[2] = jpcommon_label_clamp(counts->group_front, 1, 19);
  i[3] = jpcommon_label_clamp(counts->groups - counts->group_front + 1, 1, 19);
  i[4] = jpcommon_label_clamp(counts->phrase_front, 1, 49);
  i[5] = jpcommon_label_clamp(counts->phrases - counts->phrase_front + 1, 1, 49);
  i[6] = jpcommon_label_clamp(counts->mora_front, 1, 199);
  i[7] = jpcommon_label_clamp(counts->moras - counts->mora_front + 1, 1, 199);
  return 1;
}

/* K (k1, k2, k3): the utterance, the same on every line. */
void JPCommonLabelLine_utterance_numbers(const JPCommonLabelLineCounts* counts, int k[3]) {
  k[0] = jpcommon_label_clamp(counts->groups, 1, 19);
  k[1] = jpcommon_label_clamp(counts->phrases, 1, 49);
  k[2] = jpcommon_label_clamp(counts->moras, 1, 199);
}

/* The counts of the whole utterance. */
void JPCommonLabelLine_start_counts(JPCommonLabelLineCounts* counts, const JPCommonLabel* label) {
  memset(counts, 0, sizeof(*counts));
  counts->groups = count_groups(label->breath_head, label->breath_tail, NULL);
  counts->phrases = count_phrases(label->accent_head, label->accent_tail, NULL);
  counts->moras = count_moras(label->mora_head, label->mora_tail, NULL);
}

/* ---- label lines ---- */

/* An inner line's text from "/B:" on depends only on its word, accent phrase and
   breath group, and from "/E:" on only on the phrase and group: consecutive lines
   that share them share it. */
typedef struct {
  const JPCommonLabelWord* word;
  const JPCommonLabelAccentPhrase* phrase;
  const JPCommonLabelBreathGroup* group;
  size_t size; /* 0: nothing kept */
  char text[JPCOMMON_LABEL_BUFFER_SIZE];
} LineTail;

/* Keeps the text from start on as tail of the line, unless the line was cut, so
   that a copy is the whole tail. */
static void keep_tail(LineTail* tail, const LineBuffer* b, size_t start,
                      const JPCommonLabelWord* word, const JPCommonLabelAccentPhrase* phrase,
                      const JPCommonLabelBreathGroup* group) {
  tail->size = 0;
  if (b->size < sizeof(b->text) - 1) {
    tail->word = word;
    tail->phrase = phrase;
    tail->group = group;
    tail->size = b->size - start;
    memcpy(tail->text, b->text + start, tail->size);
  }
}

/* p1 to p5 and A. */
static void put_phonemes(LineBuffer* b, JPCommonLabelLineCounts* counts,
                         const JPCommonLabelLineContext* c, int k, int n,
                         const JPCommonLabelPhoneme* const* window) {
  static const char* const kSeparators[] = {"", "^", "-", "+", "="};
  int numbers[3];
  int i;
  for (i = 0; i < 5; i++) {
    put_text(b, kSeparators[i]);
    put_text(b, JPCommonLabelLine_window_text(window[k + i], k + i, n));
  }
  /* A: the mora in its accent phrase */
  if (JPCommonLabelLine_mora_numbers(counts, c, numbers)) {
    put_field(b, "/A:", numbers[0]);
    put_field(b, "+", numbers[1]);
    put_field(b, "+", numbers[2]);
  } else {
    put_literal(b, "/A:xx+xx+xx");
  }
}

/* B, C, D: previous, current and next word. */
static void put_words(LineBuffer* b, const JPCommonLabelLineContext* c) {
  const JPCommonLabelPhoneme* p = c->p;
  const JPCommonLabelWord* word = c->word;
  const JPCommonLabelWord* w;
  if (c->pause_line)
    w = word_of(p->prev);
  else if (word == NULL || word->prev == NULL)
    w = NULL;
  else if (c->last_line)
    w = word;
  else
    w = word->prev;
  put_word_codes(b, "/B:", "-", "_", w);
  put_word_codes(b, "/C:", "_", "+", c->inner ? word : NULL);
  if (c->pause_line)
    w = word_of(p->next);
  else if (word == NULL || word->next == NULL)
    w = NULL;
  else if (c->first_line)
    w = word;
  else
    w = word->next;
  put_word_codes(b, "/D:", "+", "_", w);
}

/* The section of a neighbouring accent phrase a (or NULL) up to its pause
   flag: moras, accent, mark, question text. */
static void put_neighbour_phrase(LineBuffer* b, JPCommonLabelLineCounts* counts,
                                 const char* section, const char* mark,
                                 const JPCommonLabelAccentPhrase* a) {
  put_text(b, section);
  if (a != NULL) {
    put_int(b, jpcommon_label_clamp(counted_phrase_moras(counts, a), 1, 49));
    put_literal(b, "_");
    put_int(b, jpcommon_label_clamp(counted_phrase_accent(counts, a), 1, 49));
    put_text(b, mark);
    put_text(b, jpcommon_label_emotion(a));
    put_literal(b, "_xx");
  } else {
    put_literal(b, "xx_xx");
    put_text(b, mark);
    put_literal(b, "xx_xx");
  }
}

/* E, F, G: previous, current and next accent phrase. */
static void put_phrases(LineBuffer* b, JPCommonLabelLineCounts* counts, JPCommonLabel* label,
                        const JPCommonLabelLineContext* c) {
  const JPCommonLabelPhoneme* p = c->p;
  const JPCommonLabelAccentPhrase* phrase = c->phrase;
  const JPCommonLabelAccentPhrase* a;
  int numbers[6];
  const char* question;

  /* E: previous accent phrase */
  if (c->pause_line)
    a = phrase_of(p->prev);
  else if (c->last_line)
    a = phrase;
  else
    a = phrase != NULL ? phrase->prev : NULL;
  put_neighbour_phrase(b, counts, "/E:", "!", a);
  if (c->inner && a != NULL) {
    const JPCommonLabelPhoneme* after = jpcommon_label_last_mora(a)->tail->next;
    put_field(b, "-", is_pause(after) ? 0 : 1);
  } else {
    put_literal(b, "-xx");
  }

  /* F: this accent phrase */
  if (JPCommonLabelLine_phrase_numbers(counts, c, numbers, &question)) {
    put_field(b, "/F:", numbers[0]);
    put_field(b, "_", numbers[1]);
    put_literal(b, "#");
    put_text(b, question);
    put_field(b, "_xx@", numbers[2]);
    put_field(b, "_", numbers[3]);
    put_field(b, "|", numbers[4]);
    put_field(b, "_", numbers[5]);
  } else {
    put_literal(b, "/F:xx_xx#xx_xx@xx_xx|xx_xx");
  }

  /* G: next accent phrase */
  if (c->first_line)
    a = label->accent_head;
  else if (c->pause_line)
    a = phrase_of(p->next);
  else
    a = phrase != NULL ? phrase->next : NULL;
  put_neighbour_phrase(b, counts, "/G:", "%", a);
  if (c->inner && a != NULL) {
    const JPCommonLabelPhoneme* before = jpcommon_label_first_mora(a)->head->prev;
    put_field(b, "_", is_pause(before) ? 0 : 1);
  } else {
    put_literal(b, "_xx");
  }
}

/* The section of a neighbouring breath group g (or NULL): phrases, moras. */
static void put_neighbour_group(LineBuffer* b, JPCommonLabelLineCounts* counts, const char* section,
                                const JPCommonLabelBreathGroup* g) {
  put_text(b, section);
  if (g != NULL) {
    put_int(b, jpcommon_label_clamp(counted_group(counts, g)->phrases, 1, 49));
    put_literal(b, "_");
    put_int(b, jpcommon_label_clamp(counted_group(counts, g)->moras, 1, 99));
  } else {
    put_literal(b, "xx_xx");
  }
}

/* H, I, J: previous, current and next breath group; K: the utterance. */
static void put_groups(LineBuffer* b, JPCommonLabelLineCounts* counts, JPCommonLabel* label,
                       const JPCommonLabelLineContext* c) {
  const JPCommonLabelPhoneme* p = c->p;
  const JPCommonLabelBreathGroup* group = c->group;
  const JPCommonLabelBreathGroup* g;
  int numbers[8];

  /* H: previous breath group */
  if (c->pause_line)
    g = group_of(p->prev);
  else if (c->last_line)
    g = group;
  else
    g = group != NULL ? group->prev : NULL;
  put_neighbour_group(b, counts, "/H:", g);

  /* I: this breath group */
  if (JPCommonLabelLine_group_numbers(counts, label, c, numbers)) {
    put_field(b, "/I:", numbers[0]);
    put_field(b, "-", numbers[1]);
    put_field(b, "@", numbers[2]);
    put_field(b, "+", numbers[3]);
    put_field(b, "&", numbers[4]);
    put_field(b, "-", numbers[5]);
    put_field(b, "|", numbers[6]);
    put_field(b, "+", numbers[7]);
  } else {
    put_literal(b, "/I:xx-xx@xx+xx&xx-xx|xx+xx");
  }

  /* J: next breath group */
  if (c->first_line)
    g = label->breath_head;
  else if (c->pause_line)
    g = group_of(p->next);
  else
    g = group != NULL ? group->next : NULL;
  put_neighbour_group(b, counts, "/J:", g);

  /* K: the utterance */
  JPCommonLabelLine_utterance_numbers(counts, numbers);
  put_field(b, "/K:", numbers[0]);
  put_field(b, "+", numbers[1]);
  put_field(b, "-", numbers[2]);
}

/* tails[0]: the last inner line's text from "/B:" on; tails[1]: from "/E:" on. */
static void make_line(JPCommonLabel* label, JPCommonLabelLineCounts* counts, LineTail* tails,
                      LineBuffer* b, int k, int n, const JPCommonLabelPhoneme* const* window,
                      const JPCommonLabelPhoneme* p) {
  LineTail* tail = &tails[0];
  LineTail* phrase_tail = &tails[1];
  const JPCommonLabelLineContext c = JPCommonLabelLine_context(k, n, p);
  size_t tail_start, phrase_start;

  put_phonemes(b, counts, &c, k, n, window);
  if (c.inner && tail->size > 0 && tail->word == c.word && tail->phrase == c.phrase &&
      tail->group == c.group) {
    put_bytes(b, tail->text, tail->size);
    return;
  }
  tail_start = b->size;
  put_words(b, &c);
  if (c.inner && phrase_tail->size > 0 && phrase_tail->phrase == c.phrase &&
      phrase_tail->group == c.group) {
    put_bytes(b, phrase_tail->text, phrase_tail->size);
    keep_tail(tail, b, tail_start, c.word, c.phrase, c.group);
    return;
  }
  phrase_start = b->size;
  put_phrases(b, counts, label, &c);
  put_groups(b, counts, label, &c);

  tail->size = 0;
  phrase_tail->size = 0;
  if (c.inner) {
    keep_tail(tail, b, tail_start, c.word, c.phrase, c.group);
    keep_tail(phrase_tail, b, phrase_start, NULL, c.phrase, c.group);
  }
}

/* The lines share one block, owned by the first line. */
void JPCommonLabelLine_free(JPCommonLabel* label) {
  if (label->feature != NULL) {
    if (label->size > 0) free(label->feature[0]);
    free(label->feature);
  }
  label->feature = NULL;
  label->size = 0;
}

/* The text of the lines, one after another with their terminators. */
typedef struct {
  char* text;
  size_t size;
  size_t capacity;
} LineBlock;

static int block_append(LineBlock* block, const char* text, size_t size) {
  if (size > block->capacity - block->size) {
    size_t capacity = block->capacity * 2;
    char* grown;
    if (capacity < block->size + size) capacity = block->size + size;
    grown = (char*)realloc(block->text, capacity);
    if (grown == NULL) return 0;
    block->text = grown;
    block->capacity = capacity;
  }
  memcpy(block->text + block->size, text, size);
  block->size += size;
  return 1;
}

void JPCommonLabel_make(JPCommonLabel* label) {
  const JPCommonLabelPhoneme** window;
  const JPCommonLabelPhoneme* p;
  JPCommonLabelLineCounts counts;
  LineBlock block;
  LineTail* tails;
  size_t* offsets;
  int n = 0;
  int k;

  JPCommonLabelLine_free(label);
  for (p = label->phoneme_head; p != NULL; p = p->next) n++;
  if (n == 0) {
    fprintf(stderr, "WARNING: JPCommonLabel_make() in jcomon_label: No phoneme.\n");
    return;
  }
  /* xx, xx, sil, phonemes, sil, xx, xx: NULL entries are written by position. */
  window = calloc((size_t)n + 6, sizeof(*window));
  label->feature = calloc((size_t)n + 2, sizeof(*label->feature));
  offsets = malloc(((size_t)n + 2) * sizeof(*offsets));
  tails = malloc(2 * sizeof(*tails));
  block.size = 0;
  block.capacity = ((size_t)n + 2) * 160;
  block.text = malloc(block.capacity);
  if (window == NULL || label->feature == NULL || offsets == NULL || tails == NULL ||
      block.text == NULL) {
    free(window);
    free(label->feature);
    free(offsets);
    free(tails);
    free(block.text);
    label->feature = NULL;
    return;
  }
  tails[0].size = 0;
  tails[1].size = 0;
  for (k = 3, p = label->phoneme_head; p != NULL; p = p->next, k++) window[k] = p;
  JPCommonLabelLine_start_counts(&counts, label);

  for (k = 0; k < n + 2; k++) {
    LineBuffer b;
    const JPCommonLabelPhoneme* own = k == 0       ? label->phoneme_head
                                      : k == n + 1 ? label->phoneme_tail
                                                   : window[k + 2];
    b.size = 0;
    b.text[0] = '\0';
    make_line(label, &counts, tails, &b, k, n, window, own);
    offsets[k] = block.size;
    if (!block_append(&block, b.text, b.size + 1)) {
      free(block.text);
      block.text = NULL;
      break;
    }
  }
  if (block.text != NULL) {
    for (k = 0; k < n + 2; k++) label->feature[k] = block.text + offsets[k];
    label->size = n + 2;
  } else {
    free(label->feature);
    label->feature = NULL;
  }
  free(offsets);
  free(tails);
  free(window);
}
