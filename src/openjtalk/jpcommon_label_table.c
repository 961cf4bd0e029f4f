#include "jpcommon_label_table.h"

#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <threads.h>

#include "frontend_exact_index.h"
#include "frontend_prefix_index.h"
#include "frontend_text.h"
#include "jpcommon_label.h"

static const char kAbsent[] = "xx";

size_t JPCommonLabelMoraTexts_record_size(const JPCommonLabelMoraTexts* t) {
  const size_t phonemes = t->phoneme2_size != 0 ? 2 : 1;
  const size_t texts = t->in_block ? JPCOMMON_LABEL_MORA_BLOCK_SIZE
                                   : (size_t)t->kana_size + t->phoneme1_size + t->phoneme2_size;
  return sizeof(JPCommonLabelMora) + phonemes * sizeof(JPCommonLabelPhoneme) + texts;
}

/* ---- moras ---- */

/* Every kana of the mora table is one or two katakana, so the rows a text can
   begin with follow from its first two characters. Built once; should a row
   not fit that shape, rows are searched through the prefix index instead. */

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
  KatakanaRows first[FRONTEND_KATAKANA_COUNT];
  PairRow pairs[JPCOMMON_MORA_LIST_SIZE];
  JPCommonLabelMoraTexts texts[JPCOMMON_MORA_LIST_SIZE];
} MoraIndex;

/* ---- codes ---- */

/* The label categories' names by address (njd2jpcommon hands over the names of
   these tables themselves), other texts through the exact index. */
#define CODE_SLOT_BITS 7
#define CODE_SLOTS (1u << CODE_SLOT_BITS)

/* Half a cache line. */
typedef struct {
  _Alignas(32) const char* name; /* NULL: an empty slot */
  JPCommonLabelCode code;
  char padded[JPCOMMON_LABEL_CODE_PADDED_SIZE]; /* the code, when it fits, zero-filled */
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

long JPCommonLabelTable_find_pos(const char* text) {
  return find_pos_code(&text);
}

long JPCommonLabelTable_find_ctype(const char* text) {
  return find_ctype_code(&text);
}

long JPCommonLabelTable_find_cform(const char* text) {
  return find_cform_code(&text);
}

/* Whether kana is one or two whole katakana. */
static int is_katakana_kana(const char* kana, size_t size) {
  if (size == 4) return frontend_katakana_at(kana) >= 0;
  return size == 7 && frontend_katakana_at(kana) >= 0 && frontend_katakana_at(kana + 3) >= 0;
}

/* Builds the rows' texts; returns 0 for a text too long for them. */
static int build_mora_texts(void) {
  size_t i;
  for (i = 0; i < jpcommon_mora_list_size; i++) {
    const JPCommonLabelMoraRule* rule = &jpcommon_mora_list[i];
    JPCommonLabelMoraTexts* t = &mora_index.texts[i];
    const size_t kana_length = strlen(rule->kana);
    const size_t phoneme1_length = strlen(rule->phoneme1);
    const size_t phoneme2_length = rule->phoneme2 != NULL ? strlen(rule->phoneme2) : 0;
    if (kana_length > JPCOMMON_LABEL_MORA_TEXT_MAX ||
        phoneme1_length > JPCOMMON_LABEL_MORA_TEXT_MAX ||
        phoneme2_length > JPCOMMON_LABEL_MORA_TEXT_MAX)
      return 0;
    t->texts = rule;
    t->kana_size = (unsigned char)(kana_length + 1);
    t->phoneme1_size = (unsigned char)(phoneme1_length + 1);
    t->phoneme2_size = (unsigned char)(rule->phoneme2 != NULL ? phoneme2_length + 1 : 0);
    t->in_block = 0;
    if ((size_t)t->kana_size + t->phoneme1_size + t->phoneme2_size <=
        JPCOMMON_LABEL_MORA_BLOCK_SIZE) {
      memcpy(t->block, rule->kana, t->kana_size);
      memcpy(t->block + t->kana_size, rule->phoneme1, t->phoneme1_size);
      if (rule->phoneme2 != NULL)
        memcpy(t->block + t->kana_size + t->phoneme1_size, rule->phoneme2, t->phoneme2_size);
      t->in_block = 1;
    }
    t->record_size = (unsigned short)JPCommonLabelMoraTexts_record_size(t);
  }
  return 1;
}

/* Returns 0 when the rows' texts cannot be built: moras are then left out
   with the warning for a wrong mora. */
static int build_mora_index(void) {
  size_t i, fill[FRONTEND_KATAKANA_COUNT];
  int c;
  if (!build_mora_texts()) return 0;
  memset(mora_index.first, 0, sizeof(mora_index.first));
  for (i = 0; i < jpcommon_mora_list_size; i++) {
    const char* kana = jpcommon_mora_list[i].kana;
    if (!is_katakana_kana(kana, mora_index.texts[i].kana_size)) return 1; /* searched by prefix */
    if (mora_index.texts[i].kana_size == 7)
      mora_index.first[frontend_katakana_at(kana)].pair_count++;
  }
  for (c = 0, i = 0; c < FRONTEND_KATAKANA_COUNT; c++) {
    mora_index.first[c].pair_start = (unsigned char)i;
    fill[c] = i;
    i += mora_index.first[c].pair_count;
  }
  for (i = 0; i < jpcommon_mora_list_size; i++) {
    const char* kana = jpcommon_mora_list[i].kana;
    int first = frontend_katakana_at(kana);
    if (mora_index.texts[i].kana_size == 4) {
      if (mora_index.first[first].single == 0)
        mora_index.first[first].single = (unsigned char)(i + 1);
    } else {
      /* A repeated kana stays after its first row, which the search meets first. */
      mora_index.pairs[fill[first]].second = (unsigned char)frontend_katakana_at(kana + 3);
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
    s->code.padded = size <= JPCOMMON_LABEL_CODE_PADDED_SIZE;
    if (s->code.padded) {
      memcpy(s->padded, list[row].code, size);
      s->code.text = s->padded;
      s->code.size = JPCOMMON_LABEL_CODE_PADDED_SIZE;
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
   frontend_katakana_at(text). */
static long find_mora_rule(const char* text, int first) {
  int second;
  long row, k, end;
  const KatakanaRows* rows;
  if (!mora_index.by_katakana) return mora_index.usable ? find_mora_entry(text) : -1;
  if (first < 0) return -1; /* every kana begins with a katakana */
  rows = &mora_index.first[first];
  row = (long)rows->single - 1;
  if (rows->pair_count == 0) return row;
  second = frontend_katakana_at(text + 3);
  if (second < 0) return row;
  for (k = rows->pair_start, end = k + rows->pair_count; k < end; k++) {
    if (mora_index.pairs[k].second == second) {
      if (row < 0 || mora_index.pairs[k].row < row) row = mora_index.pairs[k].row;
      break;
    }
  }
  return row;
}

const JPCommonLabelMoraTexts* JPCommonLabelTable_find_mora(const char* text, int first) {
  long row;
  use_tables();
  row = find_mora_rule(text, first);
  return row >= 0 ? &mora_index.texts[row] : NULL;
}

/* The code of text in list, or kAbsent after the warning that names what,
   looked up by text and written to *code. */
static const JPCommonLabelCode* find_code_by_text(const JPCommonLabelCodeRule* list,
                                                  long (*find)(const char* const*),
                                                  const char* text, const char* warning,
                                                  JPCommonLabelCode* code) {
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
static const JPCommonLabelCode* find_code(const CodeIndex* index, const JPCommonLabelCodeRule* list,
                                          long (*find)(const char* const*), const char* text,
                                          const char* warning, JPCommonLabelCode* code) {
  size_t slot;
  if (text == index->first.name && text != NULL) return &index->first.code;
  for (slot = code_slot(text); index->slot[slot].name != NULL; slot = (slot + 1) % CODE_SLOTS) {
    if (index->slot[slot].name == text) return &index->slot[slot].code;
  }
  return find_code_by_text(list, find, text, warning, code);
}

void JPCommonLabelTable_word_codes(const char* pos, const char* ctype, const char* cform,
                                   const JPCommonLabelCode* code[3], JPCommonLabelCode by_text[3]) {
  use_tables();
  code[0] =
      find_code(&pos_codes, jpcommon_pos_list, find_pos_code, pos,
                "WARNING: JPCommonLabelWord_initialize() in jpcommon_label: %s is unknown POS.\n",
                &by_text[0]);
  code[1] = find_code(
      &ctype_codes, jpcommon_ctype_list, find_ctype_code, ctype,
      "WARNING: JPCommonLabelWord_initialize() in jpcommon_label: %s is unknown conjugation "
      "type.\n",
      &by_text[1]);
  code[2] = find_code(
      &cform_codes, jpcommon_cform_list, find_cform_code, cform,
      "WARNING: JPCommonLabelWord_initialize() in jpcommon_label: %s is unknown conjugation "
      "form .\n",
      &by_text[2]);
}
