#include "njd_set_unvoiced_vowel.h"

#include <string.h>

#include "frontend_exact_index.h"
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
  NJDNode* word;
  size_t pos;  /* byte offset in the word's pron */
  size_t size; /* bytes in the pron, a following mark included */
  int state;
  int index; /* 0-based position in the accent phrase */
  int accent;
} Mora;

static int is(const char* text, const char* value) {
  return strcmp(text, value) == 0;
}

/* The candidates of the first rules, indexed once per process. */
#define INDEXED_DEVOICING_RULES 8
static FrontendExactIndex candidate_index[INDEXED_DEVOICING_RULES];
static once_flag candidate_index_once = ONCE_FLAG_INIT;

static void build_candidate_index(void) {
  size_t i;
  for (i = 0; i < njd_unvoiced_vowel_rules_size && i < INDEXED_DEVOICING_RULES; i++) {
    const NJDUnvoicedVowelRule* rule = &njd_unvoiced_vowel_rules[i];
    FrontendExactIndex_build(&candidate_index[i], rule->candidates, sizeof(const char*),
                             rule->candidate_size, 1);
  }
}

static int is_candidate(size_t i, const char* mora) {
  const NJDUnvoicedVowelRule* rule = &njd_unvoiced_vowel_rules[i];
  size_t j;
  if (i < INDEXED_DEVOICING_RULES) {
    call_once(&candidate_index_once, build_candidate_index);
    return FrontendExactIndex_find(&candidate_index[i], &mora) >= 0;
  }
  for (j = 0; j < rule->candidate_size; j++)
    if (is(mora, rule->candidates[j])) return 1;
  return 0;
}

int check_devoicing_context(const char* mora, const char* following) {
  size_t i, j;
  for (i = 0; i < njd_unvoiced_vowel_rules_size; i++) {
    const NJDUnvoicedVowelRule* rule = &njd_unvoiced_vowel_rules[i];
    if (!is_candidate(i, mora)) continue;
    if (following == NULL) return 0;
    for (j = 0; j < rule->follower_size; j++)
      if (frontend_starts_with(following, rule->followers[j])) return 1;
    return 0;
  }
  return -1;
}

FRONTEND_PREFIX_LOOKUP(find_mora_entry, &njd_unvoiced_vowel_mora_list[0],
                       sizeof(njd_unvoiced_vowel_mora_list[0]), njd_unvoiced_vowel_mora_list_size)

static const char* match_mora(const char* text) {
  long i = find_mora_entry(text);
  return i < 0 ? NULL : njd_unvoiced_vowel_mora_list[i];
}

/* Reads the mora at byte pos of word's pron, moving on to later words when pos
   lies beyond it. before is the mora preceding it in the text, if any.
   Returns 1 with *out filled, 0 at the end of the text, -1 when the pron
   there cannot be split into moras. */
static int find_mora_at(NJDNode* word, size_t pos, const Mora* before, Mora* out) {
  const char* pron = NULL;
  size_t length = 0;
  for (; word != NULL; word = word->next) {
    pron = NJDNode_get_pron(word);
    length = strlen(pron);
    if (pos < length) break;
    pos -= length;
  }
  if (word == NULL) return 0;
  out->present = 1;
  out->word = word;
  out->pos = pos;
  if (pos == 0 && (is(pron, kPause) || is(pron, kQuestion))) {
    out->text = is(pron, kPause) ? kPause : kQuestion;
    out->size = length;
    out->state = kVoiced;
  } else {
    out->text = match_mora(pron + pos);
    if (out->text == NULL) {
      out->present = 0;
      return -1;
    }
    out->size = strlen(out->text);
    out->state = kVoicedUndecided;
    if (frontend_starts_with(pron + pos + out->size, kUnvoiceMark)) {
      out->size += strlen(kUnvoiceMark);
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

static void read_next(const Mora* from, Mora* slot) {
  if (slot->present || !from->present) return;
  if (find_mora_at(from->word, from->pos + from->size, from, slot) != 1) slot->present = 0;
}

static void decide(Mora* c, Mora* n, Mora* m) {
  /* です and ます: devoiced unless a question or a long vowel follows */
  if (n->present && m->present && c->word == n->word && m->word != n->word &&
      (is(c->text, "マ") || is(c->text, "デ")) && is(n->text, "ス") &&
      pos_is_one_of(n->word, "動詞", "助動詞", "感動詞")) {
    const char* after = NJDNode_get_pron(m->word);
    n->state = is(after, kQuestion) || is(after, kLongVowel) ? kVoiced : kDevoiced;
  }
  /* the verb し */
  if (c->state != kDevoiced && n->present && n->state == kVoicedUndecided &&
      (!m->present || m->state != kDevoiced) && is(NJDNode_get_pron(n->word), "シ") &&
      pos_is_one_of(n->word, "動詞", "助動詞", "助詞")) {
    n->state =
        is_nucleus(n) ? kVoiced : check_devoicing_context(n->text, m->present ? m->text : NULL);
    if (n->state == kDevoiced) {
      if (c->state == kVoicedUndecided) c->state = kVoiced;
      if (m->present && m->state == kVoicedUndecided) m->state = kVoiced;
    }
  }
  /* general rule */
  if (c->state == kVoicedUndecided) {
    if (!is(NJDNode_get_pos(c->word), "フィラー") && (!n->present || n->state != kDevoiced) &&
        !is_nucleus(c))
      c->state = check_devoicing_context(c->text, n->present ? n->text : NULL);
    else
      c->state = kVoiced;
  }
  /* no two devoiced moras in a row */
  if (c->state == kDevoiced && n->present && n->state == kVoicedUndecided) n->state = kVoiced;
}

static int append(char* buff, size_t* used, const char* text) {
  size_t size = strlen(text);
  if (*used + size >= UNVOICED_VOWEL_BUFFER_SIZE) return 0;
  memcpy(buff + *used, text, size + 1);
  *used += size;
  return 1;
}

void set_unvoiced_vowel(NJD* njd) {
  Mora c, n, m, last;
  NJDNode* word;
  memset(&c, 0, sizeof(c));
  memset(&n, 0, sizeof(n));
  memset(&m, 0, sizeof(m));
  memset(&last, 0, sizeof(last));

  for (word = njd->head; word != NULL; word = word->next) {
    char buff[UNVOICED_VOWEL_BUFFER_SIZE];
    size_t used = 0;
    int fits = 1;
    size_t length = strlen(NJDNode_get_pron(word));
    size_t pos = 0;
    buff[0] = '\0';
    while (pos < length) {
      if (!c.present && find_mora_at(word, pos, last.present ? &last : NULL, &c) != 1) {
        fprintf(stderr, "WARNING: set_unvoiced_vowel() in njd_set_unvoiced_vowel: Wrong pron.\n");
        return;
      }
      read_next(&c, &n);
      read_next(&n, &m);
      decide(&c, &n, &m);
      if (fits) fits = append(buff, &used, c.text);
      if (fits && c.state == kDevoiced) fits = append(buff, &used, kUnvoiceMark);
      pos += c.size;
      last = c;
      c = n;
      n = m;
      m.present = 0;
    }
    /* An unchanged pron keeps its text. */
    if (fits && (word->pron == NULL || strcmp(buff, word->pron) != 0)) NJDNode_set_pron(word, buff);
  }
}
