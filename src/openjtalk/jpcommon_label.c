#include "jpcommon_label.h"

#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <threads.h>

#include "frontend_exact_index.h"
#include "frontend_prefix_index.h"
#include "frontend_text.h"
#include "jpcommon_arena.h"
#include "jpcommon_label_rule.h"

#define JPCOMMON_LABEL_BUFFER_SIZE 1024

static const char kPauseWord[] = "、";
static const char kQuestionWord[] = "？";
static const char kLongVowel[] = "ー";
static const char kUnvoiceMark[] = "’";
static const char kPausePhoneme[] = "pau";
static const char kSilence[] = "sil";
static const char kAbsent[] = "xx";
static const char kQuestionFlag[] = "1";
static const char kNoQuestionFlag[] = "0";

/* Wide enough for a difference of two ints. */
static int clamp(long long value, int lo, int hi) {
  if (value < lo) return lo;
  if (value > hi) return hi;
  return (int)value;
}

/* Whether text is the literal (an array) and nothing more. */
#define is_text(text, literal) \
  (frontend_starts_with((text), (literal)) && (text)[sizeof(literal) - 1] == '\0')

/* ---- records ---- */

/* The records of a label and their texts live in its arena, which
   JPCommonLabel_clear frees. */
static void free_chunks(JPCommonLabel* label) {
  JPCommonArena_free(&label->arena);
}

/* The texts of a mora's records: kana, first and second phoneme as in
   texts (sizes with the terminator; phoneme2_size 0 for none), and, when a
   table row's texts are laid out beforehand, all three one after another in
   block, padded to MORA_BLOCK_SIZE; record_size is what mora_record_size
   gives. Half a cache line, which is what placing a table row's mora reads. */
#define MORA_BLOCK_SIZE 16
#define MORA_TEXT_MAX 254 /* the longest text of a mora (a table's or a phoneme's) */
typedef struct {
  _Alignas(32) char block[MORA_BLOCK_SIZE];
  const JPCommonLabelMoraRule* texts;
  unsigned char kana_size;
  unsigned char phoneme1_size;
  unsigned char phoneme2_size;
  unsigned char in_block;
  unsigned short record_size;
} MoraTexts;

/* The bytes of a mora's record: the mora, its one or two phonemes and their
   texts, in one allocation. */
static size_t mora_record_size(const MoraTexts* t) {
  const size_t phonemes = t->phoneme2_size != 0 ? 2 : 1;
  const size_t texts =
      t->in_block ? MORA_BLOCK_SIZE : (size_t)t->kana_size + t->phoneme1_size + t->phoneme2_size;
  return sizeof(JPCommonLabelMora) + phonemes * sizeof(JPCommonLabelPhoneme) + texts;
}

/* A pause phoneme (no mora); NULL when memory runs out. */
static JPCommonLabelPhoneme* new_pause(JPCommonLabel* label) {
  JPCommonLabelPhoneme* p = JPCommonArena_alloc(&label->arena, sizeof(*p) + sizeof(kPausePhoneme));
  if (p == NULL) return NULL;
  p->phoneme = (char*)(p + 1);
  memcpy(p->phoneme, kPausePhoneme, sizeof(kPausePhoneme));
  p->prev = NULL;
  p->next = NULL;
  p->up = NULL;
  return p;
}

/* Room for the record of a mora with these texts; NULL when memory runs out. */
static JPCommonLabelMora* alloc_mora(JPCommonLabel* label, const MoraTexts* t) {
  return JPCommonArena_alloc(&label->arena, t->record_size);
}

/* Fills the record of a mora of word (or NULL) in its room from alloc_mora,
   its phonemes and texts following it, and appends the mora and its phonemes
   to the lists. */
static inline void place_mora(JPCommonLabel* label, JPCommonLabelMora* m, const MoraTexts* t,
                              JPCommonLabelWord* word) {
  JPCommonLabelPhoneme* p = (JPCommonLabelPhoneme*)(m + 1);
  JPCommonLabelPhoneme* last = t->phoneme2_size != 0 ? &p[1] : &p[0];
  char* at = (char*)(last + 1);
  if (t->in_block) {
    memcpy(at, t->block, MORA_BLOCK_SIZE); /* a fixed size: a move or two */
  } else {
    memcpy(at, t->texts->kana, t->kana_size);
    memcpy(at + t->kana_size, t->texts->phoneme1, t->phoneme1_size);
    if (t->phoneme2_size != 0)
      memcpy(at + t->kana_size + t->phoneme1_size, t->texts->phoneme2, t->phoneme2_size);
  }
  m->mora = at;
  m->head = &p[0];
  m->tail = last;
  m->prev = label->mora_tail;
  m->next = NULL;
  m->up = word;
  if (label->mora_tail != NULL)
    label->mora_tail->next = m;
  else
    label->mora_head = m;
  label->mora_tail = m;

  p[0].phoneme = at + t->kana_size;
  p[0].prev = label->phoneme_tail;
  p[0].up = m;
  if (label->phoneme_tail != NULL)
    label->phoneme_tail->next = &p[0];
  else
    label->phoneme_head = &p[0];
  if (last != &p[0]) {
    p[0].next = last;
    last->phoneme = at + t->kana_size + t->phoneme1_size;
    last->prev = &p[0];
    last->up = m;
  }
  last->next = NULL;
  label->phoneme_tail = last;
}

/* ---- tables ---- */

/* Every kana of the mora table is one or two katakana (U+30A0 to U+30FF, three
   bytes each in UTF-8), so the rows a text can begin with follow from its
   first two characters. Built once; should a row not fit that shape, rows are
   searched through the prefix index instead. */
#define KATAKANA_COUNT 96

_Static_assert(JPCOMMON_MORA_LIST_SIZE < 255, "a row and one more fit a byte");

/* The rows of the kana beginning with one katakana. */
typedef struct {
  unsigned char single;     /* row + 1 of the one-character kana, 0 for none */
  unsigned char pair_start; /* its two-character kana in pairs */
  unsigned char pair_count;
} KatakanaRows;

/* A two-character kana: its second katakana and its row. */
typedef struct {
  unsigned char second;
  unsigned char row;
} PairRow;

typedef struct {
  int usable; /* 0: the texts did not fit, no kana has a row */
  int by_katakana;
  int long_vowel; /* the number of the katakana "ー" */
  KatakanaRows first[KATAKANA_COUNT];
  PairRow pairs[JPCOMMON_MORA_LIST_SIZE];
  MoraTexts texts[JPCOMMON_MORA_LIST_SIZE];
} MoraIndex;

/* The label categories' names by address (njd2jpcommon hands over the names of
   these tables themselves), other texts through the exact index. */
#define CODE_SLOT_BITS 7
#define CODE_SLOTS (1u << CODE_SLOT_BITS)
#define CODE_PADDED_SIZE 8

/* A code (a table's text) and its size with the terminator; a padded one is
   copied at the fixed size CODE_PADDED_SIZE, which is then its size. */
typedef struct {
  const char* text;
  unsigned int size;
  unsigned int padded;
} Code;

/* Half a cache line. */
typedef struct {
  _Alignas(32) const char* name; /* NULL: an empty slot */
  Code code;
  char padded[CODE_PADDED_SIZE]; /* the code, when it fits, zero-filled */
} CodeSlot;

typedef struct {
  CodeSlot
      first; /* that of the first row's name ("*" for most words' conjugation), looked at first */
  CodeSlot slot[CODE_SLOTS];
} CodeIndex;

/* The first slot to look at for a text at this address. */
static size_t code_slot(const char* text) {
  return (size_t)(((uint64_t)(uintptr_t)text * 0x9E3779B97F4A7C15ull) >> (64 - CODE_SLOT_BITS));
}

static MoraIndex mora_index;
static CodeIndex pos_codes, ctype_codes, cform_codes;
static once_flag tables_once = ONCE_FLAG_INIT;
static atomic_int tables_built; /* 1 once build_tables has run */

FRONTEND_PREFIX_LOOKUP(find_mora_entry, &jpcommon_mora_list[0].kana, sizeof(jpcommon_mora_list[0]),
                       jpcommon_mora_list_size)
FRONTEND_EXACT_LOOKUP(find_pos_code, &jpcommon_pos_list[0].name, sizeof(JPCommonLabelCodeRule),
                      jpcommon_pos_list_size, 1)
FRONTEND_EXACT_LOOKUP(find_ctype_code, &jpcommon_ctype_list[0].name, sizeof(JPCommonLabelCodeRule),
                      jpcommon_ctype_list_size, 1)
FRONTEND_EXACT_LOOKUP(find_cform_code, &jpcommon_cform_list[0].name, sizeof(JPCommonLabelCodeRule),
                      jpcommon_cform_list_size, 1)

/* The number of the katakana text begins with, or -1. Reads no further than
   a byte that differs, so never past the terminator. */
static int katakana_at(const char* text) {
  const unsigned char* s = (const unsigned char*)text;
  unsigned int second, last, number;
  if (s[0] != 0xE3) return -1;
  second = (unsigned int)s[1] - 0x82u; /* 0 for U+30A0 to U+30BF, 1 for U+30C0 to U+30FF */
  if (second > 1u) return -1;
  /* E3 82 A0..BF and E3 83 80..BF, without a branch on which. */
  last = s[2];
  number = (second << 6) + last - 0xA0u;
  return (last & 0xC0u) == 0x80u && number < KATAKANA_COUNT ? (int)number : -1;
}

/* Whether kana is one or two whole katakana. */
static int is_katakana_kana(const char* kana, size_t size) {
  if (size == 4) return katakana_at(kana) >= 0;
  return size == 7 && katakana_at(kana) >= 0 && katakana_at(kana + 3) >= 0;
}

/* Builds the rows' texts; returns 0 for a text too long for them. */
static int build_mora_texts(void) {
  size_t i;
  for (i = 0; i < jpcommon_mora_list_size; i++) {
    const JPCommonLabelMoraRule* rule = &jpcommon_mora_list[i];
    MoraTexts* t = &mora_index.texts[i];
    const size_t kana_length = strlen(rule->kana);
    const size_t phoneme1_length = strlen(rule->phoneme1);
    const size_t phoneme2_length = rule->phoneme2 != NULL ? strlen(rule->phoneme2) : 0;
    if (kana_length > MORA_TEXT_MAX || phoneme1_length > MORA_TEXT_MAX ||
        phoneme2_length > MORA_TEXT_MAX)
      return 0;
    t->texts = rule;
    t->kana_size = (unsigned char)(kana_length + 1);
    t->phoneme1_size = (unsigned char)(phoneme1_length + 1);
    t->phoneme2_size = (unsigned char)(rule->phoneme2 != NULL ? phoneme2_length + 1 : 0);
    t->in_block = 0;
    if ((size_t)t->kana_size + t->phoneme1_size + t->phoneme2_size <= MORA_BLOCK_SIZE) {
      memcpy(t->block, rule->kana, t->kana_size);
      memcpy(t->block + t->kana_size, rule->phoneme1, t->phoneme1_size);
      if (rule->phoneme2 != NULL)
        memcpy(t->block + t->kana_size + t->phoneme1_size, rule->phoneme2, t->phoneme2_size);
      t->in_block = 1;
    }
    t->record_size = (unsigned short)mora_record_size(t);
  }
  return 1;
}

/* Returns 0 when the rows' texts cannot be built: moras are then left out
   with the warning for a wrong mora. */
static int build_mora_index(void) {
  size_t i, fill[KATAKANA_COUNT];
  int c;
  if (!build_mora_texts()) return 0;
  memset(mora_index.first, 0, sizeof(mora_index.first));
  for (i = 0; i < jpcommon_mora_list_size; i++) {
    const char* kana = jpcommon_mora_list[i].kana;
    if (!is_katakana_kana(kana, mora_index.texts[i].kana_size)) return 1; /* searched by prefix */
    if (mora_index.texts[i].kana_size == 7) mora_index.first[katakana_at(kana)].pair_count++;
  }
  for (c = 0, i = 0; c < KATAKANA_COUNT; c++) {
    mora_index.first[c].pair_start = (unsigned char)i;
    fill[c] = i;
    i += mora_index.first[c].pair_count;
  }
  for (i = 0; i < jpcommon_mora_list_size; i++) {
    const char* kana = jpcommon_mora_list[i].kana;
    int first = katakana_at(kana);
    if (mora_index.texts[i].kana_size == 4) {
      if (mora_index.first[first].single == 0)
        mora_index.first[first].single = (unsigned char)(i + 1);
    } else {
      /* A repeated kana stays after its first row, which the search meets first. */
      mora_index.pairs[fill[first]].second = (unsigned char)katakana_at(kana + 3);
      mora_index.pairs[fill[first]].row = (unsigned char)i;
      fill[first]++;
    }
  }
  mora_index.by_katakana = 1;
  return 1;
}

static void build_code_index(CodeIndex* index, const JPCommonLabelCodeRule* list, size_t count,
                             long (*find)(const char* const*)) {
  size_t i;
  if (count > CODE_SLOTS / 2) return; /* all by text */
  for (i = 0; i < count; i++) {
    const char* name = list[i].name;
    long row;
    size_t slot, size;
    CodeSlot* s;
    if (name == NULL) continue;
    row = find(&name); /* the first row of that name */
    /* A row without a code is left to the lookup by text, which warns. */
    if (row < 0 || list[row].code == NULL) continue;
    slot = code_slot(name);
    while (index->slot[slot].name != NULL && index->slot[slot].name != name)
      slot = (slot + 1) % CODE_SLOTS;
    s = &index->slot[slot];
    if (s->name != NULL) continue;
    s->name = name;
    size = strlen(list[row].code) + 1;
    s->code.padded = size <= CODE_PADDED_SIZE;
    if (s->code.padded) {
      memcpy(s->padded, list[row].code, size);
      s->code.text = s->padded;
      s->code.size = CODE_PADDED_SIZE;
    } else {
      s->code.text = list[row].code;
      s->code.size = (unsigned int)size;
    }
  }
  if (count > 0 && list[0].name != NULL) {
    size_t slot = code_slot(list[0].name);
    for (; index->slot[slot].name != NULL; slot = (slot + 1) % CODE_SLOTS) {
      if (index->slot[slot].name == list[0].name) {
        index->first = index->slot[slot];
        if (index->first.code.padded) index->first.code.text = index->first.padded;
        break;
      }
    }
  }
}

static void build_tables(void) {
  mora_index.usable = build_mora_index();
  mora_index.long_vowel = katakana_at(kLongVowel);
  build_code_index(&pos_codes, jpcommon_pos_list, jpcommon_pos_list_size, find_pos_code);
  build_code_index(&ctype_codes, jpcommon_ctype_list, jpcommon_ctype_list_size, find_ctype_code);
  build_code_index(&cform_codes, jpcommon_cform_list, jpcommon_cform_list_size, find_cform_code);
  atomic_store_explicit(&tables_built, 1, memory_order_release);
}

/* Builds the tables on first use; after that a load instead of a call. */
static void use_tables(void) {
  if (!atomic_load_explicit(&tables_built, memory_order_acquire))
    call_once(&tables_once, build_tables);
}

/* The first row in table order whose kana begins text, or -1; first is
   katakana_at(text). */
static long find_mora_rule(const char* text, int first) {
  int second;
  long row, k, end;
  const KatakanaRows* rows;
  if (!mora_index.by_katakana) return mora_index.usable ? find_mora_entry(text) : -1;
  if (first < 0) return -1; /* every kana begins with a katakana */
  rows = &mora_index.first[first];
  row = (long)rows->single - 1;
  if (rows->pair_count == 0) return row;
  second = katakana_at(text + 3);
  if (second < 0) return row;
  for (k = rows->pair_start, end = k + rows->pair_count; k < end; k++) {
    if (mora_index.pairs[k].second == second) {
      if (row < 0 || mora_index.pairs[k].row < row) row = mora_index.pairs[k].row;
      break;
    }
  }
  return row;
}

/* The code of text in list, or kAbsent after the warning that names what,
   looked up by text and written to *code. */
static const Code* find_code_by_text(const JPCommonLabelCodeRule* list,
                                     long (*find)(const char* const*), const char* text,
                                     const char* warning, Code* code) {
  const long row = find(&text);
  code->text = row >= 0 ? list[row].code : NULL;
  if (code->text == NULL) {
    fprintf(stderr, warning, text);
    code->text = kAbsent;
  }
  code->size = (unsigned int)(strlen(code->text) + 1);
  code->padded = 0;
  return code;
}

/* The code of text in list, or kAbsent after the warning that names what;
 *code holds one found by text. */
static const Code* find_code(const CodeIndex* index, const JPCommonLabelCodeRule* list,
                             long (*find)(const char* const*), const char* text,
                             const char* warning, Code* code) {
  size_t slot;
  if (text == index->first.name && text != NULL) return &index->first.code;
  for (slot = code_slot(text); index->slot[slot].name != NULL; slot = (slot + 1) % CODE_SLOTS) {
    if (index->slot[slot].name == text) return &index->slot[slot].code;
  }
  return find_code_by_text(list, find, text, warning, code);
}

static char* place_code(char** at, const Code* code) {
  char* placed = *at;
  if (code->padded)
    memcpy(placed, code->text, CODE_PADDED_SIZE); /* a fixed size: one move */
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
  Code by_text[3];
  const Code* pos_code =
      find_code(&pos_codes, jpcommon_pos_list, find_pos_code, pos,
                "WARNING: JPCommonLabelWord_initialize() in jpcommon_label: %s is unknown POS.\n",
                &by_text[0]);
  const Code* ctype_code = find_code(
      &ctype_codes, jpcommon_ctype_list, find_ctype_code, ctype,
      "WARNING: JPCommonLabelWord_initialize() in jpcommon_label: %s is unknown conjugation "
      "type.\n",
      &by_text[1]);
  const Code* cform_code = find_code(
      &cform_codes, jpcommon_cform_list, find_cform_code, cform,
      "WARNING: JPCommonLabelWord_initialize() in jpcommon_label: %s is unknown conjugation "
      "form .\n",
      &by_text[2]);
  const size_t pron_size = strlen(pron) + 1;
  JPCommonLabelWord* w = JPCommonArena_alloc(
      &label->arena, sizeof(*w) + pron_size + pos_code->size + ctype_code->size + cform_code->size);
  char* at;
  if (w == NULL) return NULL;
  at = (char*)(w + 1);
  w->pron = memcpy(at, pron, pron_size);
  at += pron_size;
  w->pos = place_code(&at, pos_code);
  w->ctype = place_code(&at, ctype_code);
  w->cform = place_code(&at, cform_code);
  w->head = NULL;
  w->tail = NULL;
  w->prev = NULL;
  w->next = NULL;
  w->up = NULL;
  return w;
}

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
  memset(label, 0, sizeof(*label));
}

static void append_phoneme(JPCommonLabel* label, JPCommonLabelPhoneme* p) {
  p->prev = label->phoneme_tail;
  p->next = NULL;
  if (label->phoneme_tail != NULL)
    label->phoneme_tail->next = p;
  else
    label->phoneme_head = p;
  label->phoneme_tail = p;
}

/* Returns 0 only when memory runs out. */
static int JPCommonLabel_insert_pause(JPCommonLabel* label) {
  if (label->short_pause_flag != 1) return 1;
  if (label->phoneme_tail == NULL) {
    fprintf(stderr,
            "WARNING: JPCommonLabel_insert_pause() in jpcommon_label: First mora should not be "
            "short pause.\n");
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
    append_phoneme(label, pause);
    label->short_pause_flag = 0;
  }
  return 1;
}

/* The phoneme with a mora at or before the tail (skipping a trailing pause). */
static JPCommonLabelPhoneme* last_voiced_phoneme(JPCommonLabel* label) {
  JPCommonLabelPhoneme* p = label->phoneme_tail;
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
  if (a != NULL && a->emotion == NULL) a->emotion = frontend_copy_text(kQuestionFlag);
}

/* Appends a mora "ー" that repeats the last phoneme, as part of the previous
   mora's word. */
static void push_long_vowel(JPCommonLabel* label) {
  JPCommonLabelMora* prev_mora = label->mora_tail;
  JPCommonLabelMoraRule rule;
  MoraTexts texts;
  JPCommonLabelMora* m;
  if (prev_mora == NULL) return;
  rule.kana = kLongVowel;
  rule.phoneme1 = label->phoneme_tail->phoneme;
  rule.phoneme2 = NULL;
  texts.texts = &rule;
  texts.kana_size = sizeof(kLongVowel);
  {
    const size_t length = strlen(rule.phoneme1);
    if (length > MORA_TEXT_MAX) return; /* no phoneme of a mora is that long */
    texts.phoneme1_size = (unsigned char)(length + 1);
  }
  texts.phoneme2_size = 0;
  texts.in_block = 0;
  texts.record_size = (unsigned short)mora_record_size(&texts);
  m = alloc_mora(label, &texts);
  if (m == NULL) return;
  place_mora(label, m, &texts, prev_mora->up);
  if (m->up != NULL) m->up->tail = m;
}

/* The accent phrase and breath group a word may open, made before its moras
   so that joining them cannot fail. */
typedef struct {
  JPCommonLabelAccentPhrase phrase;
  JPCommonLabelBreathGroup group;
} PhraseAndGroup;

void JPCommonLabel_push_word(JPCommonLabel* label, const char* pron, const char* pos,
                             const char* ctype, const char* cform, int acc, int chain_flag) {
  JPCommonLabelWord* word = NULL; /* this word's record, once its first mora exists */
  PhraseAndGroup* reserved;
  JPCommonLabelAccentPhrase* phrase;
  JPCommonLabelBreathGroup* group;
  const char* rest = pron;

  if (is_text(pron, kPauseWord)) {
    label->short_pause_flag = 1;
    return;
  }
  if (is_text(pron, kQuestionWord)) {
    mark_question(label);
    label->short_pause_flag = 1;
    return;
  }

  use_tables();
  /* Left unused in the arena when the word opens neither. */
  reserved = JPCommonArena_alloc(&label->arena, sizeof(*reserved));
  if (reserved == NULL) return;
  phrase = &reserved->phrase;
  group = &reserved->group;

  while (*rest != '\0') {
    const int first = katakana_at(rest);
    if (first == mora_index.long_vowel) { /* only "ー" is that katakana */
      if (label->phoneme_tail == NULL || label->short_pause_flag == 1)
        fprintf(stderr,
                "WARNING: JPCommonLabel_push_word() in jpcommon_label: First mora should not be "
                "long vowel symbol.\n");
      else
        push_long_vowel(label);
      rest += sizeof(kLongVowel) - 1;
    } else if (first < 0 && frontend_starts_with(rest, kUnvoiceMark)) {
      if (label->phoneme_tail == NULL || word == NULL)
        fprintf(stderr,
                "WARNING: JPCommonLabel_push_word() in jpcommon_label: First mora should not be "
                "unvoice flag.\n");
      else
        JPCommonLabelPhoneme_convert_unvoice(label->phoneme_tail);
      rest += sizeof(kUnvoiceMark) - 1;
    } else {
      const long row = find_mora_rule(rest, first);
      JPCommonLabelMora* m;
      JPCommonLabelWord* new_word = NULL;
      if (row < 0) {
        fprintf(stderr,
                "WARNING: JPCommonLabel_push_word() in jpcommon_label: %s is wrong mora list.\n",
                rest);
        break;
      }
      m = alloc_mora(label, &mora_index.texts[row]);
      if (word == NULL) new_word = JPCommonLabelWord_initialize(label, rest, pos, ctype, cform);
      if (m == NULL || (word == NULL && new_word == NULL) || !JPCommonLabel_insert_pause(label))
        break;
      if (new_word != NULL) {
        word = new_word;
        word->prev = label->word_tail;
        if (label->word_tail != NULL)
          label->word_tail->next = word;
        else
          label->word_head = word;
        label->word_tail = word;
        word->head = m;
      }
      place_mora(label, m, &mora_index.texts[row], word);
      word->tail = m;
      rest += mora_index.texts[row].kana_size - 1;
    }
  }

  if (word == NULL || label->phoneme_tail == NULL || label->phoneme_tail->up == NULL) return;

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
  phrase->prev = label->accent_tail;
  phrase->next = NULL;
  phrase->up = NULL;
  if (label->accent_tail != NULL)
    label->accent_tail->next = phrase;
  else
    label->accent_head = phrase;
  label->accent_tail = phrase;
  word->up = phrase;

  {
    const JPCommonLabelPhoneme* after_prev =
        word->prev != NULL ? word->prev->tail->tail->next : NULL;
    if (word->prev != NULL &&
        (after_prev == NULL || !is_text(after_prev->phoneme, kPausePhoneme))) {
      JPCommonLabelBreathGroup* current = label->breath_tail;
      phrase->up = current;
      current->tail = phrase;
      return;
    }
  }
  group->head = phrase;
  group->tail = phrase;
  group->prev = label->breath_tail;
  group->next = NULL;
  if (label->breath_tail != NULL)
    label->breath_tail->next = group;
  else
    label->breath_head = group;
  label->breath_tail = group;
  phrase->up = group;
}

/* Empties the label as JPCommonLabel_clear does, keeping a chunk of its arena. */
void JPCommonLabel_refresh(JPCommonLabel* label) {
  void* arena = label->arena;
  label->arena = NULL;
  JPCommonLabel_clear(label);
  JPCommonArena_reset(&arena);
  label->arena = arena;
}

/* ---- counting ---- */

/* Records from first to last inclusive, along the next links. */
static int count_moras(const JPCommonLabelMora* first, const JPCommonLabelMora* last) {
  int n = 0;
  for (; first != NULL; first = first->next) {
    n++;
    if (first == last) break;
  }
  return n;
}

static int count_phrases(const JPCommonLabelAccentPhrase* first,
                         const JPCommonLabelAccentPhrase* last) {
  int n = 0;
  for (; first != NULL; first = first->next) {
    n++;
    if (first == last) break;
  }
  return n;
}

static int count_groups(const JPCommonLabelBreathGroup* first,
                        const JPCommonLabelBreathGroup* last) {
  int n = 0;
  for (; first != NULL; first = first->next) {
    n++;
    if (first == last) break;
  }
  return n;
}

static const JPCommonLabelMora* phrase_first_mora(const JPCommonLabelAccentPhrase* a) {
  return a->head->head;
}

static const JPCommonLabelMora* phrase_last_mora(const JPCommonLabelAccentPhrase* a) {
  return a->tail->tail;
}

static int phrase_moras(const JPCommonLabelAccentPhrase* a) {
  return count_moras(phrase_first_mora(a), phrase_last_mora(a));
}

static int group_moras(const JPCommonLabelBreathGroup* g) {
  return count_moras(phrase_first_mora(g->head), phrase_last_mora(g->tail));
}

static int group_phrases(const JPCommonLabelBreathGroup* g) {
  return count_phrases(g->head, g->tail);
}

static const char* phrase_emotion(const JPCommonLabelAccentPhrase* a) {
  return a->emotion != NULL ? a->emotion : kNoQuestionFlag;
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

/* Counts for the lines of one make. The records do not change while the lines
   are written, so each count is kept for the few phrases and groups around the
   current phoneme instead of walking their moras again on every line. */
#define JPCOMMON_LABEL_MEMO_SIZE 4

typedef struct {
  const JPCommonLabelAccentPhrase* phrase;
  int moras;
} PhraseCount;

typedef struct {
  const JPCommonLabelBreathGroup* group;
  int phrases;
  int moras;
} GroupCount;

typedef struct {
  /* the whole utterance, the same on every line */
  int groups;
  int phrases;
  int moras;
  PhraseCount phrase[JPCOMMON_LABEL_MEMO_SIZE];
  int phrase_next;
  int phrase_last; /* the slot found last */
  GroupCount group[JPCOMMON_LABEL_MEMO_SIZE];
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
} LineCounts;

static int counted_phrase_moras(LineCounts* c, const JPCommonLabelAccentPhrase* a) {
  PhraseCount* slot;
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

/* count_moras(phrase_first_mora(a), m), one step on from the last line's mora
   when m follows it. */
static int counted_mora_front(LineCounts* c, const JPCommonLabelAccentPhrase* a,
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
  for (at = phrase_first_mora(a); at != NULL; at = at->next) {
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
static int counted_phrase_accent(LineCounts* c, const JPCommonLabelAccentPhrase* a) {
  return a->accent == 0 ? counted_phrase_moras(c, a) : a->accent;
}

static const GroupCount* counted_group(LineCounts* c, const JPCommonLabelBreathGroup* g) {
  GroupCount* slot;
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

/* count_phrases and count_moras, telling in *found whether last was reached. */
static int count_phrases_to(const JPCommonLabelAccentPhrase* first,
                            const JPCommonLabelAccentPhrase* last, int* found) {
  int n = 0;
  *found = 0;
  for (; first != NULL; first = first->next) {
    n++;
    if (first == last) {
      *found = 1;
      break;
    }
  }
  return n;
}

static int count_moras_to(const JPCommonLabelMora* first, const JPCommonLabelMora* last,
                          int* found) {
  int n = 0;
  *found = 0;
  for (; first != NULL; first = first->next) {
    n++;
    if (first == last) {
      *found = 1;
      break;
    }
  }
  return n;
}

/* count_phrases(g->head, a) in *front and count_moras(phrase_first_mora(g->head),
   phrase_first_mora(a)) in *mora_front. A phrase found after the last one found
   in g is counted on from it. */
static void place_phrase(LineCounts* c, const JPCommonLabelBreathGroup* g,
                         const JPCommonLabelAccentPhrase* a, int* front, int* mora_front) {
  int found_phrase, found_mora;
  if (c->place_phrase != NULL && c->place_phrase_group == g) {
    const JPCommonLabelAccentPhrase* last = c->place_phrase;
    if (last != a) {
      const int steps = count_phrases_to(last, a, &found_phrase) - 1;
      const int mora_steps =
          count_moras_to(phrase_first_mora(last), phrase_first_mora(a), &found_mora) - 1;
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
  *front = count_phrases_to(g->head, a, &found_phrase);
  *mora_front = count_moras_to(phrase_first_mora(g->head), phrase_first_mora(a), &found_mora);
  c->place_phrase = found_phrase && found_mora ? a : NULL;
  c->place_phrase_group = g;
  c->place_phrase_front = *front;
  c->place_mora_front = *mora_front;
}

/* Sets the place of g in the utterance. The group after the last one is one
   step on from it; any other group is counted from the utterance start. */
static void place_group(LineCounts* c, JPCommonLabel* label, const JPCommonLabelBreathGroup* g) {
  const JPCommonLabelBreathGroup* last = c->place_group;
  if (last == g) return;
  if (last != NULL && last->next == g && last->tail->next == g->head &&
      phrase_last_mora(last->tail)->next == phrase_first_mora(g->head)) {
    const GroupCount* counted = counted_group(c, last);
    c->group_front += 1;
    c->phrase_front += counted->phrases;
    c->mora_front += counted->moras;
  } else {
    c->group_front = count_groups(label->breath_head, g);
    c->phrase_front = count_phrases(label->accent_head, g->head);
    c->mora_front = count_moras(label->mora_head, phrase_first_mora(g->head));
  }
  c->place_group = g;
}

/* ---- the numbers of a line ---- */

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
} LineContext;

static inline LineContext line_context(int k, int n, const JPCommonLabelPhoneme* p) {
  LineContext c;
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
static const char* window_text(const JPCommonLabelPhoneme* q, int j, int n) {
  return q != NULL ? q->phoneme : (j == 2 || j == n + 3) ? kSilence : kAbsent;
}

/* A (a1, a2, a3): the mora in its accent phrase. 0 when the line has none. */
static inline int mora_numbers(LineCounts* counts, const LineContext* c, int a[3]) {
  int moras, front;
  if (!c->inner || c->mora == NULL || c->phrase == NULL) return 0;
  moras = counted_phrase_moras(counts, c->phrase);
  front = counted_mora_front(counts, c->phrase, c->mora);
  /* counted_phrase_accent, with the count at hand */
  a[0] = clamp((long long)front - (c->phrase->accent == 0 ? moras : c->phrase->accent), -49, 49);
  a[1] = clamp(front, 1, 49);
  a[2] = clamp(moras - front + 1, 1, 49);
  return 1;
}

/* F: the accent phrase in its breath group, f1, f2, f5, f6, f7 and f8 in f, the
   question flag text (f3) in *question. 0 when the line has none. */
static int phrase_numbers(LineCounts* counts, const LineContext* c, int f[6],
                          const char** question) {
  int moras, phrases, front, gmoras, mfront;
  if (!c->inner || c->phrase == NULL || c->group == NULL) return 0;
  moras = counted_phrase_moras(counts, c->phrase);
  phrases = counted_group(counts, c->group)->phrases;
  place_phrase(counts, c->group, c->phrase, &front, &mfront);
  gmoras = counted_group(counts, c->group)->moras;
  f[0] = clamp(moras, 1, 49);
  f[1] = clamp(counted_phrase_accent(counts, c->phrase), 1, 49);
  *question = phrase_emotion(c->phrase);
  f[2] = clamp(front, 1, 49);
  f[3] = clamp(phrases - front + 1, 1, 49);
  f[4] = clamp(mfront, 1, 99);
  f[5] = clamp(gmoras - mfront + 1, 1, 99);
  return 1;
}

/* I (i1 to i8): the breath group in the utterance. 0 when the line has none. */
static int group_numbers(LineCounts* counts, JPCommonLabel* label, const LineContext* c, int i[8]) {
  const GroupCount* counted;
  if (!c->inner || c->group == NULL) return 0;
  place_group(counts, label, c->group);
  counted = counted_group(counts, c->group);
  i[0] = clamp(counted->phrases, 1, 49);
  i[1] = clamp(counted->moras, 1, 99);
  i[2] = clamp(counts->group_front, 1, 19);
  i[3] = clamp(counts->groups - counts->group_front + 1, 1, 19);
  i[4] = clamp(counts->phrase_front, 1, 49);
  i[5] = clamp(counts->phrases - counts->phrase_front + 1, 1, 49);
  i[6] = clamp(counts->mora_front, 1, 199);
  i[7] = clamp(counts->moras - counts->mora_front + 1, 1, 199);
  return 1;
}

/* K (k1, k2, k3): the utterance, the same on every line. */
static void utterance_numbers(const LineCounts* counts, int k[3]) {
  k[0] = clamp(counts->groups, 1, 19);
  k[1] = clamp(counts->phrases, 1, 49);
  k[2] = clamp(counts->moras, 1, 199);
}

/* The counts of the whole utterance. */
static void start_counts(LineCounts* counts, const JPCommonLabel* label) {
  memset(counts, 0, sizeof(*counts));
  counts->groups = count_groups(label->breath_head, label->breath_tail);
  counts->phrases = count_phrases(label->accent_head, label->accent_tail);
  counts->moras = count_moras(label->mora_head, label->mora_tail);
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

/* tails[0]: the last inner line's text from "/B:" on; tails[1]: from "/E:" on. */
static void make_line(JPCommonLabel* label, LineCounts* counts, LineTail* tails, LineBuffer* b,
                      int k, int n, const JPCommonLabelPhoneme* const* window,
                      const JPCommonLabelPhoneme* p) {
  LineTail* tail = &tails[0];
  LineTail* phrase_tail = &tails[1];
  const LineContext c = line_context(k, n, p);
  const int inner = c.inner;
  const JPCommonLabelWord* word = c.word;
  const JPCommonLabelAccentPhrase* phrase = c.phrase;
  const JPCommonLabelBreathGroup* group = c.group;
  const JPCommonLabelWord* w;
  const JPCommonLabelAccentPhrase* a;
  const JPCommonLabelBreathGroup* g;
  size_t tail_start, phrase_start;
  int numbers[8];
  const char* question;
  int i;

  /* phonemes */
  for (i = 0; i < 5; i++) {
    static const char* const kSeparators[] = {"", "^", "-", "+", "="};
    const JPCommonLabelPhoneme* q = window[k + i];
    put_text(b, kSeparators[i]);
    put_text(b, window_text(q, k + i, n));
  }

  /* A: the mora in its accent phrase */
  if (mora_numbers(counts, &c, numbers)) {
    put_field(b, "/A:", numbers[0]);
    put_field(b, "+", numbers[1]);
    put_field(b, "+", numbers[2]);
  } else {
    put_literal(b, "/A:xx+xx+xx");
  }

  if (inner && tail->size > 0 && tail->word == word && tail->phrase == phrase &&
      tail->group == group) {
    put_bytes(b, tail->text, tail->size);
    return;
  }
  tail_start = b->size;

  /* B, C, D: previous, current and next word */
  if (c.pause_line)
    w = word_of(p->prev);
  else if (word == NULL || word->prev == NULL)
    w = NULL;
  else if (c.last_line)
    w = word;
  else
    w = word->prev;
  put_word_codes(b, "/B:", "-", "_", w);
  put_word_codes(b, "/C:", "_", "+", inner ? word : NULL);
  if (c.pause_line)
    w = word_of(p->next);
  else if (word == NULL || word->next == NULL)
    w = NULL;
  else if (c.first_line)
    w = word;
  else
    w = word->next;
  put_word_codes(b, "/D:", "+", "_", w);

  if (inner && phrase_tail->size > 0 && phrase_tail->phrase == phrase &&
      phrase_tail->group == group) {
    put_bytes(b, phrase_tail->text, phrase_tail->size);
    keep_tail(tail, b, tail_start, word, phrase, group);
    return;
  }
  phrase_start = b->size;

  /* E: previous accent phrase */
  if (c.pause_line)
    a = phrase_of(p->prev);
  else if (c.last_line)
    a = phrase;
  else
    a = phrase != NULL ? phrase->prev : NULL;
  if (a != NULL) {
    put_field(b, "/E:", clamp(counted_phrase_moras(counts, a), 1, 49));
    put_field(b, "_", clamp(counted_phrase_accent(counts, a), 1, 49));
    put_literal(b, "!");
    put_text(b, phrase_emotion(a));
    put_literal(b, "_xx");
  } else {
    put_literal(b, "/E:xx_xx!xx_xx");
  }
  if (inner && a != NULL) {
    const JPCommonLabelPhoneme* after = phrase_last_mora(a)->tail->next;
    put_field(b, "-", is_pause(after) ? 0 : 1);
  } else {
    put_literal(b, "-xx");
  }

  /* F: this accent phrase */
  if (phrase_numbers(counts, &c, numbers, &question)) {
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
  if (c.first_line)
    a = label->accent_head;
  else if (c.pause_line)
    a = phrase_of(p->next);
  else
    a = phrase != NULL ? phrase->next : NULL;
  if (a != NULL) {
    put_field(b, "/G:", clamp(counted_phrase_moras(counts, a), 1, 49));
    put_field(b, "_", clamp(counted_phrase_accent(counts, a), 1, 49));
    put_literal(b, "%");
    put_text(b, phrase_emotion(a));
    put_literal(b, "_xx");
  } else {
    put_literal(b, "/G:xx_xx%xx_xx");
  }
  if (inner && a != NULL) {
    const JPCommonLabelPhoneme* before = phrase_first_mora(a)->head->prev;
    put_field(b, "_", is_pause(before) ? 0 : 1);
  } else {
    put_literal(b, "_xx");
  }

  /* H: previous breath group */
  if (c.pause_line)
    g = group_of(p->prev);
  else if (c.last_line)
    g = group;
  else
    g = group != NULL ? group->prev : NULL;
  if (g != NULL) {
    put_field(b, "/H:", clamp(counted_group(counts, g)->phrases, 1, 49));
    put_field(b, "_", clamp(counted_group(counts, g)->moras, 1, 99));
  } else {
    put_literal(b, "/H:xx_xx");
  }

  /* I: this breath group */
  if (group_numbers(counts, label, &c, numbers)) {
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
  if (c.first_line)
    g = label->breath_head;
  else if (c.pause_line)
    g = group_of(p->next);
  else
    g = group != NULL ? group->next : NULL;
  if (g != NULL) {
    put_field(b, "/J:", clamp(counted_group(counts, g)->phrases, 1, 49));
    put_field(b, "_", clamp(counted_group(counts, g)->moras, 1, 99));
  } else {
    put_literal(b, "/J:xx_xx");
  }

  /* K: the utterance */
  utterance_numbers(counts, numbers);
  put_field(b, "/K:", numbers[0]);
  put_field(b, "+", numbers[1]);
  put_field(b, "-", numbers[2]);

  tail->size = 0;
  phrase_tail->size = 0;
  if (inner) {
    keep_tail(tail, b, tail_start, word, phrase, group);
    keep_tail(phrase_tail, b, phrase_start, NULL, phrase, group);
  }
}

/* The lines share one block, owned by the first line. */
static void free_lines(JPCommonLabel* label) {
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
  LineCounts counts;
  LineBlock block;
  LineTail* tails;
  size_t* offsets;
  int n = 0;
  int k;

  free_lines(label);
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
  start_counts(&counts, label);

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
  LineCounts counts;
  int utterance[3];
  int numbers[8];
  const int n = count - 2;
  int k, i;

  if (count < 3 || JPCommonLabel_count_lines(label) != count) return 0;
  for (a = label->accent_head; a != NULL; a = a->next)
    if (question_flag(phrase_emotion(a)) < 0) return 0;
  start_counts(&counts, label);
  utterance_numbers(&counts, utterance);

  for (k = 0; k < count; k++) {
    JPCommonLabelRecord* r = &records[k];
    const int edge = k == 0 || k == n + 1;
    const JPCommonLabelPhoneme* own = k == 0       ? label->phoneme_head
                                      : k == n + 1 ? label->phoneme_tail
                                                   : p;
    const LineContext c = line_context(k, n, own);
    const char* question;
    memset(r, 0, sizeof(*r));
    /* the line's p3, window entry k + 2 */
    r->phoneme = window_text(edge ? NULL : own, k + 2, n);
    r->phoneme_size = plain_phoneme_size(r->phoneme);
    if (r->phoneme_size == 0) return 0;
    if (!edge) p = p->next;
    if (mora_numbers(&counts, &c, numbers)) {
      r->has_mora = 1;
      for (i = 0; i < 3; i++) r->mora[i] = (short)numbers[i];
    }
    if (c.inner && shared != NULL && shared_phrase == c.phrase && shared_group == c.group) {
      r->has_phrase = shared->has_phrase;
      r->has_group = shared->has_group;
      memcpy(r->phrase, shared->phrase, sizeof(r->phrase));
      memcpy(r->group, shared->group, sizeof(r->group));
    } else if (c.inner) {
      if (phrase_numbers(&counts, &c, numbers, &question)) {
        r->has_phrase = 1;
        r->phrase[0] = (unsigned char)numbers[0];
        r->phrase[1] = (unsigned char)numbers[1];
        r->phrase[2] = (unsigned char)question_flag(question);
        for (i = 2; i < 6; i++) r->phrase[i + 1] = (unsigned char)numbers[i];
      }
      if (group_numbers(&counts, label, &c, numbers)) {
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
  if (last != phrase_last_mora(a) || count > JPCOMMON_LABEL_PLAIN_MORAS) return 0;
  out->moras = count;
  out->accent = (unsigned char)clamp(a->accent == 0 ? count : a->accent, 1, 49);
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
      if (m != phrase_first_mora(pa)) return 0;
      phrase = pa;
      out_phrase = &phrases[np++]; /* np <= nm */
      in_phrase = 0;
      out_phrase->pause = pa == pa->up->tail && pa->up != label->breath_tail;
      out_phrase->interrogative =
          pa->emotion != NULL ? (unsigned char)question_flag(pa->emotion) : 0;
    } else if (m != mora->next || mora == phrase_last_mora(pa)) {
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

int JPCommonLabel_get_size(JPCommonLabel* label) {
  return label->size;
}

char** JPCommonLabel_get_feature(JPCommonLabel* label) {
  return label->feature;
}

void JPCommonLabel_print(JPCommonLabel* label) {
  JPCommonLabel_fprint(label, stdout);
}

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
  for (a = label->accent_head; a != NULL; a = a->next) free(a->emotion);
  free_chunks(label);
  free_lines(label);
  JPCommonLabel_initialize(label);
}
