/*
 * Turns pushed words into a tree of breath groups, accent phrases, words, moras and phonemes. Each
 * level is also one linked list through the whole utterance, and a parent's head and tail mark its
 * stretch of the list below. Moras and phonemes are appended while a word's pron is read; the word
 * joins a phrase, and a new phrase a group, only afterwards. A pause is first just
 * short_pause_flag, and becomes a phoneme when the next mora arrives. The records live in the
 * label's arena, while a phrase's emotion text is malloc'ed by itself.
 */
#include "jpcommon_label.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend_text.h"
#include "jpcommon_arena.h"
#include "jpcommon_label_line.h"
#include "jpcommon_label_table.h"

static const char kPauseWord[] = "、";
static const char kQuestionWord[] = "？";
static const char kLongVowel[] = "ー";
static const char kUnvoiceMark[] = "’";
static const char kPausePhoneme[] = JPCOMMON_LABEL_PAUSE_PHONEME;
static const char kQuestionFlag[] = JPCOMMON_LABEL_QUESTION_FLAG;

/* Whether text is the literal (an array) and nothing more. */
#define is_text(text, literal) \
  (frontend_starts_with((text), (literal)) && (text)[sizeof(literal) - 1] == '\0')

/* Appends record to the list from head to tail. */
#define append_record(head, tail, record) \
  do {                                    \
    (record)->prev = (tail);              \
    (record)->next = NULL;                \
    if ((tail) != NULL)                   \
      (tail)->next = (record);            \
    else                                  \
      (head) = (record);                  \
    (tail) = (record);                    \
  } while (0)

/* ---- records ---- */

/* The records of a label and their texts live in its arena, which
   JPCommonLabel_clear frees. */
static void free_chunks(JPCommonLabel* label) {
  JPCommonArena_free(&label->arena);
}

/* A pause phoneme (no mora); NULL when memory runs out. */
static JPCommonLabelPhoneme* new_pause(JPCommonLabel* label) {
  /* The text lies right behind the record, in the same allocation. */
  JPCommonLabelPhoneme* p = JPCommonArena_alloc(&label->arena, sizeof(*p) + sizeof(kPausePhoneme));
  if (p == NULL) return NULL;
  p->phoneme = (char*)(p + 1);
  memcpy(p->phoneme, kPausePhoneme, sizeof(kPausePhoneme));
  p->prev = NULL;
  p->next = NULL;
  /* A NULL up is how other code here tells a pause from the phoneme of a mora. */
  p->up = NULL;
  return p;
}

/* Room for the record of a mora with these texts; NULL when memory runs out. */
static JPCommonLabelMora* alloc_mora(JPCommonLabel* label, const JPCommonLabelMoraTexts* t) {
  return JPCommonArena_alloc(&label->arena, t->record_size);
}

/* Fills the record of a mora of word (or NULL) in its room from alloc_mora,
   its phonemes and texts following it, and appends the mora and its phonemes
   to the lists. */
static inline void place_mora(JPCommonLabel* label, JPCommonLabelMora* m,
                              const JPCommonLabelMoraTexts* t, JPCommonLabelWord* word) {
  /* The room holds the mora, one or two phonemes, then the kana, phoneme1 and phoneme2 texts, each
     with its terminator. For "カ" with "k" and "a" the sizes are 4, 2 and 2, so the phoneme texts
     start at at + 4 and at + 6. */
  JPCommonLabelPhoneme* p = (JPCommonLabelPhoneme*)(m + 1);
  JPCommonLabelPhoneme* last = t->phoneme2_size != 0 ? &p[1] : &p[0];
  char* at = (char*)(last + 1);
  if (t->in_block) {
    /* Copies the whole block however short the texts are, so record_size has to cover it; the
       offsets below are the same for both branches. */
    memcpy(at, t->block, JPCOMMON_LABEL_MORA_BLOCK_SIZE); /* a fixed size: a move or two */
  } else {
    memcpy(at, t->texts->kana, t->kana_size);
    memcpy(at + t->kana_size, t->texts->phoneme1, t->phoneme1_size);
    if (t->phoneme2_size != 0)
      memcpy(at + t->kana_size + t->phoneme1_size, t->texts->phoneme2, t->phoneme2_size);
  }
  m->mora = at;
  m->head = &p[0];
  m->tail = last;
  m->up = word;
  append_record(label->mora_head, label->mora_tail, m);

  p[0].phoneme = at + t->kana_size;
  p[0].up = m;
  append_record(label->phoneme_head, label->phoneme_tail, &p[0]);
  if (last != &p[0]) {
    last->phoneme = at + t->kana_size + t->phoneme1_size;
    last->up = m;
    append_record(label->phoneme_head, label->phoneme_tail, last);
  }
}

/* Copies one code to *at and returns where it starts. *at moves on by code->size even after a
   padded copy, so the next text overwrites the surplus; the codes must therefore be placed from
   left to right. */
static char* place_code(char** at, const JPCommonLabelCode* code) {
  char* placed = *at;
  if (code->padded)
    memcpy(placed, code->text, JPCOMMON_LABEL_CODE_PADDED_SIZE); /* a fixed size: one move */
  else
    memcpy(placed, code->text, code->size);
  *at += code->size;
  return placed;
}

/* Makes a word record with a copy of pron and its codes; NULL when memory
   runs out. */
static JPCommonLabelWord* JPCommonLabelWord_initialize(JPCommonLabel* label, const char* pron,
                                                       const char* pos, const char* ctype,
                                                       const char* cform) {
  JPCommonLabelCode by_text[3];
  const JPCommonLabelCode* code[3];
  const size_t pron_size = strlen(pron) + 1;
  JPCommonLabelWord* w;
  char* at;
  JPCommonLabelTable_word_codes(pos, ctype, cform, code, by_text);
  /* One allocation holds the record followed by pron, pos, ctype and cform. */
  w = JPCommonArena_alloc(&label->arena,
                          sizeof(*w) + pron_size + code[0]->size + code[1]->size + code[2]->size);
  if (w == NULL) return NULL;
  at = (char*)(w + 1);
  w->pron = memcpy(at, pron, pron_size);
  at += pron_size;
  w->pos = place_code(&at, code[0]);
  w->ctype = place_code(&at, code[1]);
  w->cform = place_code(&at, code[2]);
  w->head = NULL;
  w->tail = NULL;
  w->prev = NULL;
  w->next = NULL;
  w->up = NULL;
  return w;
}

/* Turns a single lower-case vowel into its capital, "u" into "U". The text is changed in place,
   which is possible because each mora has its own copy. Any other phoneme, also a vowel that is
   already a capital, stays as it is with a warning. */
static void JPCommonLabelPhoneme_convert_unvoice(JPCommonLabelPhoneme* p) {
  const char* t = p->phoneme;
  if ((t[0] == 'a' || t[0] == 'i' || t[0] == 'u' || t[0] == 'e' || t[0] == 'o') && t[1] == '\0') {
    p->phoneme[0] = (char)(t[0] - 'a' + 'A');
    return;
  }
  fprintf(stderr,
          "WARNING: JPCommonLabelPhoneme_convert_unvoice() in jpcommon_label: %s cannot be "
          "unvoiced.\n",
          t);
}

/* ---- building ---- */

void JPCommonLabel_initialize(JPCommonLabel* label) {
  /* Frees nothing: a label in use must go through JPCommonLabel_clear first, or its records leak. */
  memset(label, 0, sizeof(*label));
}

/* Returns 0 only when memory runs out. */
static int JPCommonLabel_insert_pause(JPCommonLabel* label) {
  /* Called just before a mora is placed, so a pause word at the end of the utterance adds no
     phoneme. */
  if (label->short_pause_flag != 1) return 1;
  if (label->phoneme_tail == NULL) {
    fprintf(stderr,
            "WARNING: JPCommonLabel_insert_pause() in jpcommon_label: First mora should not be "
            "short pause.\n");
    /* Dropped for good; left set, it would put a pause behind the first mora instead. */
    label->short_pause_flag = 0;
    return 1;
  }
  if (is_text(label->phoneme_tail->phoneme, kPausePhoneme)) {
    fprintf(stderr,
            "WARNING: JPCommonLabel_insert_pause() in jpcommon_label: Short pause should not be "
            "chained.\n");
    return 1;
  }
  {
    JPCommonLabelPhoneme* pause = new_pause(label);
    if (pause == NULL) return 0;
    append_record(label->phoneme_head, label->phoneme_tail, pause);
    label->short_pause_flag = 0;
  }
  return 1;
}

/* The phoneme with a mora at or before the tail (skipping a trailing pause). */
static JPCommonLabelPhoneme* last_voiced_phoneme(JPCommonLabel* label) {
  JPCommonLabelPhoneme* p = label->phoneme_tail;
  /* One step back is enough, since JPCommonLabel_insert_pause never puts two pauses in a row. */
  if (p != NULL && p->up == NULL) p = p->prev;
  return p;
}

static void mark_question(JPCommonLabel* label) {
  JPCommonLabelPhoneme* p = last_voiced_phoneme(label);
  JPCommonLabelAccentPhrase* a;
  if (label->phoneme_tail == NULL) {
    fprintf(stderr,
            "WARNING: JPCommonLabel_push_word() in jpcommon_label: First mora should not be "
            "question flag.\n");
    return;
  }
  if (p == NULL || p->up == NULL || p->up->up == NULL) return;
  a = p->up->up->up;
  /* The first question mark of a phrase counts and later ones change nothing. The copy is outside
     the arena, so JPCommonLabel_clear has to free it. */
  if (a != NULL && a->emotion == NULL) a->emotion = frontend_copy_text(kQuestionFlag);
}

/* Appends a mora "ー" that repeats the last phoneme, as part of the previous
   mora's word. */
static void push_long_vowel(JPCommonLabel* label) {
  JPCommonLabelMora* prev_mora = label->mora_tail;
  JPCommonLabelMoraRule rule;
  JPCommonLabelMoraTexts texts;
  JPCommonLabelMora* m;
  if (prev_mora == NULL) return;
  rule.kana = kLongVowel;
  /* After "カ" with "k" and "a" this is "a"; after an unvoiced "カ’" it is "A". The pointer leads
     into the earlier phoneme's text, which place_mora copies. */
  rule.phoneme1 = label->phoneme_tail->phoneme;
  rule.phoneme2 = NULL;
  texts.texts = &rule;
  texts.kana_size = sizeof(kLongVowel);
  {
    const size_t length = strlen(rule.phoneme1);
    /* The bound also keeps the size within the unsigned char below. */
    if (length > JPCOMMON_LABEL_MORA_TEXT_MAX) return; /* no phoneme of a mora is that long */
    texts.phoneme1_size = (unsigned char)(length + 1);
  }
  texts.phoneme2_size = 0;
  texts.in_block = 0;
  texts.record_size = (unsigned short)JPCommonLabelMoraTexts_record_size(&texts);
  m = alloc_mora(label, &texts);
  if (m == NULL) return;
  place_mora(label, m, &texts, prev_mora->up);
  /* The word's stretch of the mora list must grow too, or walks that stop at its tail would miss
     this mora. */
  if (m->up != NULL) m->up->tail = m;
}

/* The accent phrase and breath group a word may open, made before its moras
   so that joining them cannot fail. */
typedef struct {
  JPCommonLabelAccentPhrase phrase;
  JPCommonLabelBreathGroup group;
} PhraseAndGroup;

/* Reads pron from left to right, one mora or mark at a time. An unknown kana ends the reading, but
   the moras placed before it stay and still form a word. When memory runs out, the rest of the
   word is dropped without a warning. */
void JPCommonLabel_push_word(JPCommonLabel* label, const char* pron, const char* pos,
                             const char* ctype, const char* cform, int acc, int chain_flag) {
  JPCommonLabelWord* word = NULL; /* this word's record, once its first mora exists */
  PhraseAndGroup* reserved;
  JPCommonLabelAccentPhrase* phrase;
  JPCommonLabelBreathGroup* group;
  const char* rest = pron;

  /* Only a flag, so several pause words in a row make one pause. */
  if (is_text(pron, kPauseWord)) {
    label->short_pause_flag = 1;
    return;
  }
  if (is_text(pron, kQuestionWord)) {
    mark_question(label);
    label->short_pause_flag = 1;
    return;
  }

  /* Left unused in the arena when the word opens neither. */
  reserved = JPCommonArena_alloc(&label->arena, sizeof(*reserved));
  /* Nothing has been appended yet, so the word is dropped whole. */
  if (reserved == NULL) return;
  phrase = &reserved->phrase;
  group = &reserved->group;

  while (*rest != '\0') {
    const int first = frontend_katakana_at(rest);
    /* Its bytes E3 83 BC give 64 + 188 - 160 = 92, so comparing numbers replaces comparing texts. */
    if (first == frontend_katakana_at(kLongVowel)) { /* only "ー" is that katakana */
      /* A vowel is not prolonged across a waiting pause. Without one, a "ー" that begins a word
         lengthens the last mora of the word before. */
      if (label->phoneme_tail == NULL || label->short_pause_flag == 1)
        fprintf(stderr,
                "WARNING: JPCommonLabel_push_word() in jpcommon_label: First mora should not be "
                "long vowel symbol.\n");
      else
        push_long_vowel(label);
      rest += sizeof(kLongVowel) - 1;
    } else if (first < 0 && frontend_starts_with(rest, kUnvoiceMark)) {
      /* Unlike "ー", this mark does not reach back into the previous word: word is NULL until this
         word has a mora of its own. */
      if (label->phoneme_tail == NULL || word == NULL)
        fprintf(stderr,
                "WARNING: JPCommonLabel_push_word() in jpcommon_label: First mora should not be "
                "unvoice flag.\n");
      else
        JPCommonLabelPhoneme_convert_unvoice(label->phoneme_tail);
      rest += sizeof(kUnvoiceMark) - 1;
    } else {
      const JPCommonLabelMoraTexts* texts = JPCommonLabelTable_find_mora(rest, first);
      JPCommonLabelMora* m;
      JPCommonLabelWord* new_word = NULL;
      if (texts == NULL) {
        fprintf(stderr,
                "WARNING: JPCommonLabel_push_word() in jpcommon_label: %s is wrong mora list.\n",
                rest);
        break;
      }
      /* Everything that can fail comes before the word and mora are linked, so no word enters the
         list without a mora. The pause goes last because it is appended at once, and no later step
         can fail and leave it without a mora behind it. */
      m = alloc_mora(label, texts);
      /* The record's pron starts at the first mora, not at the start of the word: "ーカ" is kept as
         "カ". */
      if (word == NULL) new_word = JPCommonLabelWord_initialize(label, rest, pos, ctype, cform);
      if (m == NULL || (word == NULL && new_word == NULL) || !JPCommonLabel_insert_pause(label))
        break;
      if (new_word != NULL) {
        word = new_word;
        append_record(label->word_head, label->word_tail, word);
        word->head = m;
      }
      place_mora(label, m, texts, word);
      word->tail = m;
      /* kana_size counts the terminator: a mora of two katakana has size 7 and moves rest by 6. */
      rest += texts->kana_size - 1;
    }
  }

  /* A word without a mora of its own, such as a lone "ー", opens no phrase, and its acc and
     chain_flag have no effect. */
  if (word == NULL || label->phoneme_tail == NULL || label->phoneme_tail->up == NULL) return;

  /* The word joins the previous word's phrase, which keeps its own accent; acc is ignored. The
     first word opens a phrase whatever its chain_flag. */
  if (word->prev != NULL && word->prev->up != NULL && chain_flag == 1) {
    JPCommonLabelAccentPhrase* current = word->prev->up;
    word->up = current;
    current->tail = word;
    return;
  }

  phrase->accent = acc;
  phrase->emotion = NULL;
  phrase->head = word;
  phrase->tail = word;
  phrase->up = NULL;
  append_record(label->accent_head, label->accent_tail, phrase);
  word->up = phrase;

  {
    /* The phoneme after the previous word is either a pause or the first one of this word. With
       "カ", "、", "キ" it is the pause and "キ" opens a new breath group; without the "、" it belongs
       to "キ", which stays in the group of "カ". */
    const JPCommonLabelPhoneme* after_prev =
        word->prev != NULL ? word->prev->tail->tail->next : NULL;
    if (word->prev != NULL &&
        (after_prev == NULL || !is_text(after_prev->phoneme, kPausePhoneme))) {
      /* Not NULL here: the first word opened a group, and the last group holds the previous word's
         phrase. */
      JPCommonLabelBreathGroup* current = label->breath_tail;
      phrase->up = current;
      current->tail = phrase;
      return;
    }
  }
  group->head = phrase;
  group->tail = phrase;
  append_record(label->breath_head, label->breath_tail, group);
  phrase->up = group;
}

/* Empties the label as JPCommonLabel_clear does, keeping a chunk of its arena. */
void JPCommonLabel_refresh(JPCommonLabel* label) {
  /* The arena is set aside so that JPCommonLabel_clear does not free it. The reset comes after the
     clear, which still walks the accent phrases stored in those chunks. */
  void* arena = label->arena;
  label->arena = NULL;
  JPCommonLabel_clear(label);
  JPCommonArena_reset(&arena);
  label->arena = arena;
}

int JPCommonLabel_get_size(JPCommonLabel* label) {
  return label->size;
}

char** JPCommonLabel_get_feature(JPCommonLabel* label) {
  return label->feature;
}

void JPCommonLabel_print(JPCommonLabel* label) {
  JPCommonLabel_fprint(label, stdout);
}

/* Prints the tree by indentation. Each list runs on into the next parent's records, so every loop
   ends at its parent's tail instead of at NULL. Phrase numbers continue from group to group, and
   pauses do not appear, as they belong to no mora. */
void JPCommonLabel_fprint(JPCommonLabel* label, FILE* fp) {
  const JPCommonLabelBreathGroup* g;
  const JPCommonLabelAccentPhrase* a;
  const JPCommonLabelWord* w;
  const JPCommonLabelMora* m;
  const JPCommonLabelPhoneme* p;
  int group_index = 0;
  int phrase_index = 0;
  for (g = label->breath_head; g != NULL; g = g->next) {
    fprintf(fp, "%d\n", group_index++);
    for (a = g->head; a != NULL; a = a == g->tail ? NULL : a->next) {
      fprintf(fp, "   %d\n", phrase_index++);
      for (w = a->head; w != NULL; w = w == a->tail ? NULL : w->next) {
        fprintf(fp, "      %s %s %s %s\n", w->pron, w->pos, w->ctype, w->cform);
        for (m = w->head; m != NULL; m = m == w->tail ? NULL : m->next) {
          fprintf(fp, "         %s\n", m->mora);
          for (p = m->head; p != NULL; p = p == m->tail ? NULL : p->next)
            fprintf(fp, "            %s\n", p->phoneme);
        }
      }
    }
  }
}

void JPCommonLabel_clear(JPCommonLabel* label) {
  JPCommonLabelAccentPhrase* a;
  /* Must precede free_chunks, because the phrases that hold these pointers lie in the arena. */
  for (a = label->accent_head; a != NULL; a = a->next) free(a->emotion);
  free_chunks(label);
  JPCommonLabelLine_free(label);
  JPCommonLabel_initialize(label);
}
