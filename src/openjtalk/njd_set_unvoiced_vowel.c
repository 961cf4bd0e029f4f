#include "njd_set_unvoiced_vowel.h"

#include <string.h>

#include "frontend_prefix_index.h"
#include "frontend_text.h"
#include "njd_set_unvoiced_vowel_rule.h"

#define UNVOICED_VOWEL_BUFFER_SIZE 1024

static const char kPause[] = "、";
static const char kQuestion[] = "？";
static const char kLongVowel[] = "ー";
static const char kUnvoiceMark[] = "’";

typedef enum { kVoicedUndecided = -1, kVoiced = 0, kDevoiced = 1 } DevoicingState;

/* One mora of the text, as seen by the devoicing window. */
typedef struct {
  int present;
  const char* text; /* a list entry or a static sign, never the word's own pron */
  int id;           /* the number of the list entry, -1 for a sign */
  NJDNode* word;
  size_t pron_length; /* bytes of the word's pron */
  size_t pos;         /* byte offset in the word's pron */
  size_t size;        /* bytes in the pron, a following mark included */
  size_t text_size;   /* bytes of text */
  int state;
  int index; /* 0-based position in the accent phrase */
  int accent;
} Mora;

/* Most tests fail on the first bytes, so they are compared here. */
static int is(const char* text, const char* value) {
  while (*text != '\0' && *text == *value) {
    text++;
    value++;
  }
  return *text == *value;
}

/* What the devoicing rules make of each entry of the mora list, worked out
   once per process. */
#define MORA_IS_MA 1u
#define MORA_IS_DE 2u
#define MORA_IS_SU 4u
#define MAX_DEVOICING_RULES 8
#define MAX_LISTED_MORAS 256
#define KATAKANA_COUNT 96 /* U+30A0 to U+30FF */
typedef struct {
  int usable;                         /* 0: the tables did not fit, every test compares texts */
  signed char rule[MAX_LISTED_MORAS]; /* first rule naming it, or -1 */
  unsigned char followed[MAX_DEVOICING_RULES][MAX_LISTED_MORAS];
  unsigned char kind[MAX_LISTED_MORAS]; /* MORA_IS_* */
  size_t size[MAX_LISTED_MORAS];        /* bytes of the entry */
  /* Every entry is one or two katakana: the first entry that begins a text
     starting with katakana a (then b) is pair[a][b], or single[a] when no
     katakana follows a; -1 for none. */
  int by_katakana;
  short single[KATAKANA_COUNT];
  short pair[KATAKANA_COUNT][KATAKANA_COUNT];
} MoraClasses;

static MoraClasses mora_classes;
static once_flag mora_classes_once = ONCE_FLAG_INIT;

static int is_candidate_of(const NJDUnvoicedVowelRule* rule, const char* mora) {
  size_t j;
  for (j = 0; j < rule->candidate_size; j++)
    if (is(mora, rule->candidates[j])) return 1;
  return 0;
}

static int has_follower_of(const NJDUnvoicedVowelRule* rule, const char* following) {
  size_t j;
  for (j = 0; j < rule->follower_size; j++)
    if (frontend_starts_with(following, rule->followers[j])) return 1;
  return 0;
}

/* The number of the katakana the text starts with, or -1. */
static inline int katakana_at(const char* text) {
  const unsigned char* s = (const unsigned char*)text;
  if (s[0] != 0xE3) return -1;
  if (s[1] == 0x82 && s[2] >= 0xA0 && s[2] <= 0xBF) return s[2] - 0xA0;
  if (s[1] == 0x83 && s[2] >= 0x80 && s[2] <= 0xBF) return s[2] - 0x80 + 0x20;
  return -1;
}

/* Fills single and pair; leaves by_katakana 0 for an entry that is not one or
   two katakana. */
static void index_by_katakana(MoraClasses* k) {
  size_t id;
  int a, b;
  for (a = 0; a < KATAKANA_COUNT; a++) {
    k->single[a] = -1;
    for (b = 0; b < KATAKANA_COUNT; b++) k->pair[a][b] = -1;
  }
  for (id = njd_unvoiced_vowel_mora_list_size; id-- > 0;) {
    const char* mora = njd_unvoiced_vowel_mora_list[id];
    a = katakana_at(mora);
    if (a < 0) return;
    if (mora[3] == '\0') {
      /* begins every text starting with a; later entries were placed first */
      k->single[a] = (short)id;
      for (b = 0; b < KATAKANA_COUNT; b++) k->pair[a][b] = (short)id;
      continue;
    }
    b = katakana_at(mora + 3);
    if (b < 0 || mora[6] != '\0') return;
    k->pair[a][b] = (short)id;
  }
  k->by_katakana = 1;
}

static void build_mora_classes(void) {
  size_t id, i;
  if (njd_unvoiced_vowel_mora_list_size > MAX_LISTED_MORAS ||
      njd_unvoiced_vowel_rules_size > MAX_DEVOICING_RULES)
    return;
  for (id = 0; id < njd_unvoiced_vowel_mora_list_size; id++) {
    const char* mora = njd_unvoiced_vowel_mora_list[id];
    mora_classes.rule[id] = -1;
    for (i = 0; i < njd_unvoiced_vowel_rules_size; i++) {
      const NJDUnvoicedVowelRule* rule = &njd_unvoiced_vowel_rules[i];
      if (mora_classes.rule[id] < 0 && is_candidate_of(rule, mora)) {
        mora_classes.rule[id] = (signed char)i;
      }
      mora_classes.followed[i][id] = (unsigned char)has_follower_of(rule, mora);
    }
    mora_classes.size[id] = strlen(mora);
    mora_classes.kind[id] =
        (unsigned char)((is(mora, "マ") ? MORA_IS_MA : 0u) | (is(mora, "デ") ? MORA_IS_DE : 0u) |
                        (is(mora, "ス") ? MORA_IS_SU : 0u));
  }
  index_by_katakana(&mora_classes);
  mora_classes.usable = 1;
}

static const MoraClasses* classes(void) {
  call_once(&mora_classes_once, build_mora_classes);
  return mora_classes.usable ? &mora_classes : NULL;
}

int check_devoicing_context(const char* mora, const char* following) {
  size_t i;
  for (i = 0; i < njd_unvoiced_vowel_rules_size; i++) {
    const NJDUnvoicedVowelRule* rule = &njd_unvoiced_vowel_rules[i];
    if (!is_candidate_of(rule, mora)) continue;
    if (following == NULL) return 0;
    return has_follower_of(rule, following);
  }
  return -1;
}

/* check_devoicing_context for the mora c and the one after it, if present. */
static int devoicing_context(const MoraClasses* k, const Mora* c, const Mora* following) {
  int rule;
  if (k == NULL || c->id < 0) {
    return check_devoicing_context(c->text, following->present ? following->text : NULL);
  }
  rule = k->rule[c->id];
  if (rule < 0) return -1;
  if (!following->present) return 0;
  if (following->id < 0) return has_follower_of(&njd_unvoiced_vowel_rules[rule], following->text);
  return k->followed[rule][following->id];
}

/* Whether the mora is the list entry "マ", "デ" or "ス" (MORA_IS_*). */
static int mora_is(const MoraClasses* k, const Mora* mora, unsigned int kind, const char* text) {
  if (k == NULL || mora->id < 0) return is(mora->text, text);
  return (k->kind[mora->id] & kind) != 0;
}

FRONTEND_PREFIX_LOOKUP(find_mora_entry, &njd_unvoiced_vowel_mora_list[0],
                       sizeof(njd_unvoiced_vowel_mora_list[0]), njd_unvoiced_vowel_mora_list_size)

/* The number of the first list entry that begins text, or -1. */
static long find_mora(const MoraClasses* k, const char* text) {
  int a, b;
  if (k == NULL || !k->by_katakana) return find_mora_entry(text);
  a = katakana_at(text);
  if (a < 0) return -1;
  b = katakana_at(text + 3);
  return b < 0 ? k->single[a] : k->pair[a][b];
}

/* Reads the mora at byte pos of word's pron, which holds length bytes, moving
   on to later words when pos lies beyond it. before is the mora preceding it
   in the text, if any. Returns 1 with *out filled, 0 at the end of the text,
   -1 when the pron there cannot be split into moras. */
static int find_mora_at(const MoraClasses* k, NJDNode* word, size_t length, size_t pos,
                        const Mora* before, Mora* out) {
  const char* pron = NJDNode_get_pron(word);
  while (pos >= length) {
    pos -= length;
    word = word->next;
    if (word == NULL) return 0;
    pron = NJDNode_get_pron(word);
    length = strlen(pron);
  }
  out->present = 1;
  out->word = word;
  out->pron_length = length;
  out->pos = pos;
  if (pos == 0 && (is(pron, kPause) || is(pron, kQuestion))) {
    out->text = is(pron, kPause) ? kPause : kQuestion;
    out->id = -1;
    out->size = length;
    out->text_size = length;
    out->state = kVoiced;
  } else {
    long id = find_mora(k, pron + pos);
    if (id < 0) {
      out->present = 0;
      return -1;
    }
    out->text = njd_unvoiced_vowel_mora_list[id];
    out->id = (int)id;
    out->size = k != NULL ? k->size[id] : strlen(out->text);
    out->text_size = out->size;
    out->state = kVoicedUndecided;
    if (frontend_starts_with(pron + pos + out->size, kUnvoiceMark)) {
      out->size += sizeof(kUnvoiceMark) - 1;
      out->state = kDevoiced;
    }
  }
  if (before == NULL || (pos == 0 && NJDNode_get_chain_flag(word) != 1)) {
    out->index = 0;
    out->accent = NJDNode_get_acc(word);
  } else {
    out->index = before->index + 1;
    out->accent = before->accent;
  }
  return 1;
}

static int pos_is_one_of(const NJDNode* node, const char* a, const char* b, const char* c) {
  const char* pos = NJDNode_get_pos(node);
  return is(pos, a) || is(pos, b) || is(pos, c);
}

static int is_nucleus(const Mora* mora) {
  return mora->accent == mora->index + 1;
}

static void read_next(const MoraClasses* k, const Mora* from, Mora* slot) {
  if (slot->present || !from->present) return;
  if (find_mora_at(k, from->word, from->pron_length, from->pos + from->size, from, slot) != 1) {
    slot->present = 0;
  }
}

static void decide(const MoraClasses* k, Mora* c, Mora* n, Mora* m) {
  /* です and ます: devoiced unless a question or a long vowel follows */
  if (n->present && m->present && c->word == n->word && m->word != n->word &&
      (mora_is(k, c, MORA_IS_MA, "マ") || mora_is(k, c, MORA_IS_DE, "デ")) &&
      mora_is(k, n, MORA_IS_SU, "ス") && pos_is_one_of(n->word, "動詞", "助動詞", "感動詞")) {
    const char* after = NJDNode_get_pron(m->word);
    n->state = is(after, kQuestion) || is(after, kLongVowel) ? kVoiced : kDevoiced;
  }
  /* the verb し */
  if (c->state != kDevoiced && n->present && n->state == kVoicedUndecided &&
      (!m->present || m->state != kDevoiced) && is(NJDNode_get_pron(n->word), "シ") &&
      pos_is_one_of(n->word, "動詞", "助動詞", "助詞")) {
    n->state = is_nucleus(n) ? kVoiced : devoicing_context(k, n, m);
    if (n->state == kDevoiced) {
      if (c->state == kVoicedUndecided) c->state = kVoiced;
      if (m->present && m->state == kVoicedUndecided) m->state = kVoiced;
    }
  }
  /* general rule */
  if (c->state == kVoicedUndecided) {
    if (!is(NJDNode_get_pos(c->word), "フィラー") && (!n->present || n->state != kDevoiced) &&
        !is_nucleus(c))
      c->state = devoicing_context(k, c, n);
    else
      c->state = kVoiced;
  }
  /* no two devoiced moras in a row */
  if (c->state == kDevoiced && n->present && n->state == kVoicedUndecided) n->state = kVoiced;
}

static int append(char* buff, size_t* used, const char* text, size_t size) {
  if (*used + size >= UNVOICED_VOWEL_BUFFER_SIZE) return 0;
  memcpy(buff + *used, text, size + 1);
  *used += size;
  return 1;
}

void set_unvoiced_vowel(NJD* njd) {
  const MoraClasses* k = classes();
  Mora slots[4];
  Mora* c = &slots[0]; /* the mora being decided */
  Mora* n = &slots[1]; /* the two after it, once read */
  Mora* m = &slots[2];
  Mora* last = &slots[3]; /* the one before it */
  NJDNode* word;
  memset(slots, 0, sizeof(slots));

  for (word = njd->head; word != NULL; word = word->next) {
    char buff[UNVOICED_VOWEL_BUFFER_SIZE];
    size_t used = 0;
    int fits = 1;
    size_t length = strlen(NJDNode_get_pron(word));
    size_t pos = 0;
    buff[0] = '\0';
    while (pos < length) {
      Mora* done;
      if (!c->present && find_mora_at(k, word, length, pos, last->present ? last : NULL, c) != 1) {
        fprintf(stderr, "WARNING: set_unvoiced_vowel() in njd_set_unvoiced_vowel: Wrong pron.\n");
        return;
      }
      read_next(k, c, n);
      read_next(k, n, m);
      decide(k, c, n, m);
      if (fits) fits = append(buff, &used, c->text, c->text_size);
      if (fits && c->state == kDevoiced) {
        fits = append(buff, &used, kUnvoiceMark, sizeof(kUnvoiceMark) - 1);
      }
      pos += c->size;
      done = last;
      last = c;
      c = n;
      n = m;
      m = done;
      m->present = 0;
    }
    /* An unchanged pron keeps its text. */
    if (fits && (word->pron == NULL || strcmp(buff, word->pron) != 0)) NJDNode_set_pron(word, buff);
  }
}
