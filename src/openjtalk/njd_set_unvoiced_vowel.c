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

#define MARK_SIZE (sizeof(kUnvoiceMark) - 1)

typedef enum { kVoicedUndecided = -1, kVoiced = 0, kDevoiced = 1 } DevoicingState;

/* What the devoicing rules make of an entry of the mora list. */
typedef struct {
  signed char rule;       /* first rule naming it as a candidate, or -1 */
  unsigned char followed; /* bit i: it is a follower of rule i */
  unsigned char kind;     /* MORA_IS_* */
  unsigned char size;     /* bytes of the entry */
} MoraClass;

/* One mora of the text, as seen by the devoicing window. */
typedef struct {
  int present;
  int id;    /* the number of the list entry, -1 for a sign */
  int state; /* DevoicingState, or what devoicing_context made of it */
  int index; /* 0-based position in the accent phrase */
  int accent;
  int marked;       /* the pron already holds the mark after it */
  MoraClass cls;    /* of the list entry, when the tables are usable */
  const char* sign; /* the static sign of a pause or question, NULL for a list entry */
  NJDNode* word;
  const char* pron; /* the word's pron */
  size_t pos;       /* byte offset in the word's pron */
  size_t size;      /* bytes in the pron, a following mark included */
  size_t text_size; /* bytes of its text, the mark left out */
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
#define MORA_IS_SHI 8u
#define MAX_DEVOICING_RULES 8
#define MAX_LISTED_MORAS 255 /* entry numbers fit an unsigned char, 255 is none */
#define NO_MORA 255
#define MAX_SECOND_KATAKANA 15

typedef struct {
  int usable; /* 0: the tables did not fit, every test compares texts */
  MoraClass mora[MAX_LISTED_MORAS];
  /* Every entry is one or two katakana. second[b] numbers the katakana b that
     end a two-katakana entry (from 1; 0 for the others). The first entry that
     begins a text starting with katakana a, then katakana b, is
     first[a * columns + second[b]], and first[a * columns] when nothing or
     another character follows a; NO_MORA for none. */
  int by_katakana;
  size_t columns; /* seconds + 1 */
  unsigned char second[FRONTEND_KATAKANA_COUNT];
  /* first[a * columns] and its class, read for most moras */
  unsigned char single[FRONTEND_KATAKANA_COUNT];
  MoraClass single_class[FRONTEND_KATAKANA_COUNT];
  unsigned char first[FRONTEND_KATAKANA_COUNT * (MAX_SECOND_KATAKANA + 1)];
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

/* Fills second and first; leaves by_katakana 0 for an entry that is not one
   or two katakana, or when the second katakana do not fit. */
static void index_by_katakana(MoraClasses* k) {
  size_t id;
  int a, b, seconds = 0;
  memset(k->second, 0, sizeof(k->second));
  for (id = 0; id < njd_unvoiced_vowel_mora_list_size; id++) {
    const char* mora = njd_unvoiced_vowel_mora_list[id];
    a = frontend_katakana_at(mora);
    if (a < 0) return;
    if (mora[3] == '\0') continue;
    b = frontend_katakana_at(mora + 3);
    if (b < 0 || mora[6] != '\0') return;
    if (k->second[b] == 0) {
      if (seconds == MAX_SECOND_KATAKANA) return;
      k->second[b] = (unsigned char)++seconds;
    }
  }
  k->columns = (size_t)seconds + 1;
  memset(k->first, NO_MORA, sizeof(k->first));
  for (id = njd_unvoiced_vowel_mora_list_size; id-- > 0;) {
    const char* mora = njd_unvoiced_vowel_mora_list[id];
    unsigned char* row = &k->first[(size_t)frontend_katakana_at(mora) * k->columns];
    if (mora[3] == '\0') {
      /* begins every text starting with a; later entries were placed first */
      memset(row, (int)id, k->columns);
      continue;
    }
    row[k->second[frontend_katakana_at(mora + 3)]] = (unsigned char)id;
  }
  for (a = 0; a < FRONTEND_KATAKANA_COUNT; a++) {
    k->single[a] = k->first[(size_t)a * k->columns];
    if (k->single[a] != NO_MORA) k->single_class[a] = k->mora[k->single[a]];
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
    MoraClass* c = &mora_classes.mora[id];
    size_t size = strlen(mora);
    if (size > 255) return;
    c->rule = -1;
    c->followed = 0;
    for (i = 0; i < njd_unvoiced_vowel_rules_size; i++) {
      const NJDUnvoicedVowelRule* rule = &njd_unvoiced_vowel_rules[i];
      if (c->rule < 0 && is_candidate_of(rule, mora)) c->rule = (signed char)i;
      if (has_follower_of(rule, mora)) c->followed |= (unsigned char)(1u << i);
    }
    c->size = (unsigned char)size;
    c->kind =
        (unsigned char)((is(mora, "マ") ? MORA_IS_MA : 0u) | (is(mora, "デ") ? MORA_IS_DE : 0u) |
                        (is(mora, "ス") ? MORA_IS_SU : 0u) | (is(mora, "シ") ? MORA_IS_SHI : 0u));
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

/* The text of the mora: its list entry or its sign. */
static const char* mora_text(const Mora* mora) {
  return mora->id >= 0 ? njd_unvoiced_vowel_mora_list[mora->id] : mora->sign;
}

/* check_devoicing_context for the mora c and the one after it, if present. */
static int devoicing_context(const MoraClasses* k, const Mora* c, const Mora* following) {
  int rule;
  if (k == NULL || c->id < 0) {
    return check_devoicing_context(mora_text(c), following->present ? mora_text(following) : NULL);
  }
  rule = c->cls.rule;
  if (rule < 0) return -1;
  if (!following->present) return 0;
  if (following->id < 0) return has_follower_of(&njd_unvoiced_vowel_rules[rule], following->sign);
  return (following->cls.followed >> rule) & 1;
}

/* Whether the mora is the list entry "マ", "デ", "ス" or "シ" (MORA_IS_*). */
static int mora_is(const MoraClasses* k, const Mora* mora, unsigned int kind, const char* text) {
  if (k == NULL || mora->id < 0) return is(mora_text(mora), text);
  return (mora->cls.kind & kind) != 0;
}

FRONTEND_PREFIX_LOOKUP(find_mora_entry, &njd_unvoiced_vowel_mora_list[0],
                       sizeof(njd_unvoiced_vowel_mora_list[0]), njd_unvoiced_vowel_mora_list_size)

/* The number of the first list entry that begins text, or -1; sets *cls to
   its class when k is not NULL. */
static inline long find_mora(const MoraClasses* k, const char* text, MoraClass* cls) {
  int a, b;
  unsigned char id;
  size_t column;
  long found;
  if (k == NULL) return find_mora_entry(text);
  if (!k->by_katakana) {
    found = find_mora_entry(text);
    if (found >= 0) *cls = k->mora[found];
    return found;
  }
  a = frontend_katakana_at(text);
  if (a < 0) return -1;
  b = frontend_katakana_at(text + 3);
  column = b < 0 ? 0u : k->second[b];
  if (column == 0) {
    id = k->single[a];
    if (id == NO_MORA) return -1;
    *cls = k->single_class[a];
    return id;
  }
  id = k->first[(size_t)a * k->columns + column];
  if (id == NO_MORA) return -1;
  *cls = k->mora[id];
  return id;
}

long njd_unvoiced_vowel_find_mora(const char* text) {
  MoraClass cls;
  return find_mora(classes(), text, &cls);
}

/* Reads the mora at byte pos of word's pron, moving on to later words when
   pos lies at its end. before is the mora preceding it in the text, if any.
   Returns 1 with *out filled, 0 at the end of the text, -1 when the pron
   there cannot be split into moras. */
static int find_mora_at(const MoraClasses* k, NJDNode* word, const char* pron, size_t pos,
                        const Mora* before, Mora* out) {
  while (pron[pos] == '\0') {
    word = word->next;
    if (word == NULL) return 0;
    pron = NJDNode_get_pron(word);
    pos = 0;
  }
  out->present = 1;
  out->word = word;
  out->pron = pron;
  out->pos = pos;
  out->marked = 0;
  if (pos == 0 && (is(pron, kPause) || is(pron, kQuestion))) {
    out->sign = is(pron, kPause) ? kPause : kQuestion;
    out->id = -1;
    out->size = strlen(out->sign); /* the whole pron */
    out->text_size = out->size;
    out->state = kVoiced;
  } else {
    long id = find_mora(k, pron + pos, &out->cls);
    if (id < 0) {
      out->present = 0;
      return -1;
    }
    out->sign = NULL;
    out->id = (int)id;
    out->size = k != NULL ? out->cls.size : strlen(njd_unvoiced_vowel_mora_list[id]);
    out->text_size = out->size;
    out->state = kVoicedUndecided;
    if (frontend_starts_with(pron + pos + out->size, kUnvoiceMark)) {
      out->size += MARK_SIZE;
      out->state = kDevoiced;
      out->marked = 1;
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

/* Whether the pron of the mora's word is "シ": the mora is all of it. */
static int is_shi_word(const MoraClasses* k, const Mora* mora) {
  return mora->pos == 0 && !mora->marked && mora->pron[mora->text_size] == '\0' &&
         mora_is(k, mora, MORA_IS_SHI, "シ");
}

static int is_nucleus(const Mora* mora) {
  return mora->accent == mora->index + 1;
}

static void read_next(const MoraClasses* k, const Mora* from, Mora* slot) {
  if (slot->present || !from->present) return;
  if (find_mora_at(k, from->word, from->pron, from->pos + from->size, from, slot) != 1) {
    slot->present = 0;
  }
}

static void decide(const MoraClasses* k, Mora* c, Mora* n, Mora* m) {
  /* です and ます: devoiced unless a question or a long vowel follows */
  if (n->present && m->present && c->word == n->word && m->word != n->word &&
      (mora_is(k, c, MORA_IS_MA, "マ") || mora_is(k, c, MORA_IS_DE, "デ")) &&
      mora_is(k, n, MORA_IS_SU, "ス") && pos_is_one_of(n->word, "動詞", "助動詞", "感動詞")) {
    const char* after = m->pron;
    n->state = is(after, kQuestion) || is(after, kLongVowel) ? kVoiced : kDevoiced;
  }
  /* the verb し */
  if (c->state != kDevoiced && n->present && n->state == kVoicedUndecided &&
      (!m->present || m->state != kDevoiced) && is_shi_word(k, n) &&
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

/* The marked pron of one word. It is written only from the first mora whose
   mark changes; before that it equals the word's pron. */
typedef struct {
  char text[UNVOICED_VOWEL_BUFFER_SIZE];
  size_t used;
  int changed;
  int fits;
} MarkedPron;

static void append(MarkedPron* out, const char* text, size_t size) {
  if (!out->fits) return;
  if (out->used + size >= UNVOICED_VOWEL_BUFFER_SIZE) {
    out->fits = 0;
    return;
  }
  memcpy(out->text + out->used, text, size);
  out->used += size;
}

/* Adds the decided mora c, which starts at byte pos of pron. */
static void write_mora(MarkedPron* out, const char* pron, size_t pos, const Mora* c) {
  const int devoiced = c->state == kDevoiced;
  if (!out->changed) {
    if (devoiced == c->marked) return;
    out->changed = 1;
    append(out, pron, pos);
  }
  append(out, pron + pos, c->text_size); /* the text of the mora */
  if (devoiced) append(out, kUnvoiceMark, MARK_SIZE);
}

void set_unvoiced_vowel(NJD* njd) {
  const MoraClasses* k = classes();
  Mora slots[4];
  Mora* c = &slots[0]; /* the mora being decided */
  Mora* n = &slots[1]; /* the two after it, once read */
  Mora* m = &slots[2];
  Mora* last = &slots[3]; /* the one before it */
  NJDNode* word;
  slots[0].present = slots[1].present = slots[2].present = slots[3].present = 0;

  for (word = njd->head; word != NULL; word = word->next) {
    MarkedPron out;
    const char* pron = NJDNode_get_pron(word);
    size_t pos = 0;
    out.used = 0;
    out.changed = 0;
    out.fits = 1;
    while (pron[pos] != '\0') {
      Mora* done;
      if (!c->present && find_mora_at(k, word, pron, pos, last->present ? last : NULL, c) != 1) {
        fprintf(stderr, "WARNING: set_unvoiced_vowel() in njd_set_unvoiced_vowel: Wrong pron.\n");
        return;
      }
      read_next(k, c, n);
      read_next(k, n, m);
      decide(k, c, n, m);
      write_mora(&out, pron, pos, c);
      pos += c->size;
      done = last;
      last = c;
      c = n;
      n = m;
      m = done;
      m->present = 0;
    }
    /* An unchanged pron keeps its text. */
    if (out.changed && out.fits) {
      out.text[out.used] = '\0';
      NJDNode_set_pron(word, out.text);
    }
  }
}
