#include "njd_set_accent_phrase.h"

#include <threads.h>

#include "frontend_text.h"

/* Most tests fail on the first bytes, so they are compared here. */
static int is(const char* field, const char* value) {
  while (*field != '\0' && *field == *value) {
    field++;
    value++;
  }
  return *field == *value;
}

/* A node's text as its getter reads it. */
static const char* text_of(const char* field) {
  return field != NULL ? field : "*";
}

static int pos_is(const NJDNode* node, const char* pos) {
  return is(text_of(node->pos), pos);
}

static int group1_is(const NJDNode* node, const char* group) {
  return is(text_of(node->pos_group1), group);
}

static int is_adverbial_or_conjunctive(const NJDNode* node) {
  return pos_is(node, "副詞") || pos_is(node, "接続詞") || pos_is(node, "連体詞");
}

static int is_auxiliary_or_particle(const NJDNode* node) {
  return pos_is(node, "助動詞") || pos_is(node, "助詞");
}

static int is_continuative(const NJDNode* node) {
  return frontend_starts_with(text_of(node->cform), "連用");
}

static int rule_noun_noun(const NJDNode* p, const NJDNode* n) {
  return pos_is(p, "名詞") && pos_is(n, "名詞");
}

static int rule_adjective_noun(const NJDNode* p, const NJDNode* n) {
  return pos_is(p, "形容詞") && pos_is(n, "名詞");
}

static int rule_adjectival_noun_noun(const NJDNode* p, const NJDNode* n) {
  return pos_is(p, "名詞") && group1_is(p, "形容動詞語幹") && pos_is(n, "名詞");
}

static int rule_verb_adjective_or_noun(const NJDNode* p, const NJDNode* n) {
  return pos_is(p, "動詞") && (pos_is(n, "形容詞") || pos_is(n, "名詞"));
}

static int rule_adverb(const NJDNode* p, const NJDNode* n) {
  return is_adverbial_or_conjunctive(n) || is_adverbial_or_conjunctive(p);
}

static int rule_after_adverbial_noun(const NJDNode* p, const NJDNode* n) {
  (void)n;
  return pos_is(p, "名詞") && group1_is(p, "副詞可能");
}

static int rule_adverbial_noun(const NJDNode* p, const NJDNode* n) {
  (void)p;
  return pos_is(n, "名詞") && group1_is(n, "副詞可能");
}

static int rule_auxiliary(const NJDNode* p, const NJDNode* n) {
  (void)p;
  return pos_is(n, "助動詞");
}

static int rule_particle(const NJDNode* p, const NJDNode* n) {
  (void)p;
  return pos_is(n, "助詞");
}

static int rule_after_auxiliary(const NJDNode* p, const NJDNode* n) {
  return pos_is(p, "助動詞") && !is_auxiliary_or_particle(n);
}

static int rule_after_particle(const NJDNode* p, const NJDNode* n) {
  return pos_is(p, "助詞") && !is_auxiliary_or_particle(n);
}

static int rule_suffix_noun(const NJDNode* p, const NJDNode* n) {
  return group1_is(p, "接尾") && pos_is(n, "名詞");
}

static int rule_dependent_adjective(const NJDNode* p, const NJDNode* n) {
  if (!(pos_is(n, "形容詞") && group1_is(n, "非自立"))) return 0;
  if (pos_is(p, "動詞") && is_continuative(p)) return 1;
  if (pos_is(p, "形容詞") && is_continuative(p)) return 1;
  return pos_is(p, "助詞") && group1_is(p, "接続助詞") &&
         (is(text_of(p->string), "て") || is(text_of(p->string), "で"));
}

static int rule_dependent_verb(const NJDNode* p, const NJDNode* n) {
  if (!(pos_is(n, "動詞") && group1_is(n, "非自立"))) return 0;
  if (pos_is(p, "動詞")) return is_continuative(p);
  return pos_is(p, "名詞") && group1_is(p, "サ変接続");
}

static int rule_noun_predicate(const NJDNode* p, const NJDNode* n) {
  return pos_is(p, "名詞") &&
         (pos_is(n, "動詞") || pos_is(n, "形容詞") || group1_is(n, "形容動詞語幹"));
}

static int rule_symbol(const NJDNode* p, const NJDNode* n) {
  return pos_is(n, "記号") || pos_is(p, "記号");
}

static int rule_prefix(const NJDNode* p, const NJDNode* n) {
  (void)p;
  return pos_is(n, "接頭詞");
}

static int rule_surname_noun(const NJDNode* p, const NJDNode* n) {
  return is(text_of(p->pos_group3), "姓") && pos_is(n, "名詞");
}

static int rule_noun_given_name(const NJDNode* p, const NJDNode* n) {
  return pos_is(p, "名詞") && is(text_of(n->pos_group3), "名");
}

static int rule_suffix(const NJDNode* p, const NJDNode* n) {
  (void)p;
  return group1_is(n, "接尾");
}

const NJDAccentPhraseRule njd_accent_phrase_rules[] = {
    {rule_noun_noun, 1},
    {rule_adjective_noun, 0},
    {rule_adjectival_noun_noun, 0},
    {rule_verb_adjective_or_noun, 0},
    {rule_adverb, 0},
    {rule_after_adverbial_noun, 0},
    {rule_adverbial_noun, 0},
    {rule_auxiliary, 1},
    {rule_particle, 1},
    {rule_after_auxiliary, 0},
    {rule_after_particle, 0},
    {rule_suffix_noun, 0},
    {rule_dependent_adjective, 1},
    {rule_dependent_verb, 1},
    {rule_noun_predicate, 0},
    {rule_symbol, 0},
    {rule_prefix, 0},
    {rule_surname_noun, 0},
    {rule_noun_given_name, 0},
    {rule_suffix, 1},
};
const size_t njd_accent_phrase_rules_size =
    sizeof(njd_accent_phrase_rules) / sizeof(njd_accent_phrase_rules[0]);

/* What the rules test of a word, worked out once per word. */
enum {
  kNoun = 1u << 0,           /* pos 名詞 */
  kAdjective = 1u << 1,      /* 形容詞 */
  kVerb = 1u << 2,           /* 動詞 */
  kAdverbial = 1u << 3,      /* 副詞, 接続詞 or 連体詞 */
  kAuxiliary = 1u << 4,      /* 助動詞 */
  kParticle = 1u << 5,       /* 助詞 */
  kSymbol = 1u << 6,         /* 記号 */
  kPrefix = 1u << 7,         /* 接頭詞 */
  kAdjectivalStem = 1u << 8, /* pos_group1 形容動詞語幹 */
  kAdverbPossible = 1u << 9, /* 副詞可能 */
  kSuffix = 1u << 10,        /* 接尾 */
  kDependent = 1u << 11,     /* 非自立 */
  kConjunctive = 1u << 12,   /* 接続助詞 */
  kSuruNoun = 1u << 13,      /* サ変接続 */
  kSurname = 1u << 14,       /* pos_group3 姓 */
  kGivenName = 1u << 15,     /* 名 */
  kContinuative = 1u << 16,  /* cform starting with 連用 */
  kTeOrDe = 1u << 17         /* string て or で */
};

typedef struct {
  const char* text;
  unsigned int kind;
} WordKind;

static const WordKind kPosKinds[] = {
    {"名詞", kNoun},        {"助詞", kParticle},    {"動詞", kVerb},      {"助動詞", kAuxiliary},
    {"記号", kSymbol},      {"形容詞", kAdjective}, {"副詞", kAdverbial}, {"接続詞", kAdverbial},
    {"連体詞", kAdverbial}, {"接頭詞", kPrefix},
};
static const WordKind kGroup1Kinds[] = {
    {"形容動詞語幹", kAdjectivalStem},
    {"副詞可能", kAdverbPossible},
    {"接尾", kSuffix},
    {"非自立", kDependent},
    {"接続助詞", kConjunctive},
    {"サ変接続", kSuruNoun},
};

#define POS_KINDS (sizeof(kPosKinds) / sizeof(kPosKinds[0]))
#define GROUP1_KINDS (sizeof(kGroup1Kinds) / sizeof(kGroup1Kinds[0]))

/* The first three bytes of text (fewer when it is shorter), packed. */
static unsigned long head_of(const char* text) {
  const unsigned char* s = (const unsigned char*)text;
  if (s[0] == 0) return 0;
  if (s[1] == 0) return s[0];
  return (unsigned long)s[0] | (unsigned long)s[1] << 8 | (unsigned long)s[2] << 16;
}

/* The heads of the kind texts, worked out once per process: a text is
   compared in full only with kinds that start like it. */
static unsigned long pos_heads[POS_KINDS];
static unsigned long group1_heads[GROUP1_KINDS];
static once_flag heads_once = ONCE_FLAG_INIT;

static void build_heads(void) {
  size_t i;
  for (i = 0; i < POS_KINDS; i++) pos_heads[i] = head_of(kPosKinds[i].text);
  for (i = 0; i < GROUP1_KINDS; i++) group1_heads[i] = head_of(kGroup1Kinds[i].text);
}

/* The kind of the first entry whose text equals text, or 0. */
static unsigned int kind_of(const char* text, const WordKind* kinds, const unsigned long* heads,
                            size_t size) {
  const unsigned long head = head_of(text);
  size_t i;
  for (i = 0; i < size; i++) {
    if (heads[i] != head) continue;
    /* equal heads hold the whole of a text shorter than three bytes */
    if (text[0] == '\0' || text[1] == '\0' || text[2] == '\0' || is(text + 3, kinds[i].text + 3))
      return kinds[i].kind;
  }
  return 0;
}

/* The texts after pos and pos_group1 are read only where a rule looks at them:
   cform of a verb or adjective, string of a conjunctive particle. */
static unsigned int classify(const NJDNode* node) {
  const char* group3 = text_of(node->pos_group3);
  unsigned int k = kind_of(text_of(node->pos), kPosKinds, pos_heads, POS_KINDS);
  k |= kind_of(text_of(node->pos_group1), kGroup1Kinds, group1_heads, GROUP1_KINDS);
  if (is(group3, "姓")) k |= kSurname;
  if (is(group3, "名")) k |= kGivenName;
  if ((k & (kVerb | kAdjective)) && is_continuative(node)) k |= kContinuative;
  if ((k & kParticle) && (k & kConjunctive)) {
    const char* string = text_of(node->string);
    if (is(string, "て") || is(string, "で")) k |= kTeOrDe;
  }
  return k;
}

/* The chain flag njd_accent_phrase_rules give a word of kind n after one of
   kind p: the last rule that matches decides, 1 when none does. */
static int chain_flag_of(unsigned int p, unsigned int n) {
  const unsigned int auxiliary_or_particle = kAuxiliary | kParticle;
  /* rule_suffix */
  if (n & kSuffix) return 1;
  /* rule_noun_given_name */
  if ((p & kNoun) && (n & kGivenName)) return 0;
  /* rule_surname_noun */
  if ((p & kSurname) && (n & kNoun)) return 0;
  /* rule_prefix */
  if (n & kPrefix) return 0;
  /* rule_symbol */
  if ((n | p) & kSymbol) return 0;
  /* rule_noun_predicate */
  if ((p & kNoun) && (n & (kVerb | kAdjective | kAdjectivalStem))) return 0;
  /* rule_dependent_verb */
  if ((n & kVerb) && (n & kDependent)) {
    if (p & kVerb) {
      if (p & kContinuative) return 1;
    } else if ((p & kNoun) && (p & kSuruNoun)) {
      return 1;
    }
  }
  /* rule_dependent_adjective */
  if ((n & kAdjective) && (n & kDependent) &&
      (((p & (kVerb | kAdjective)) && (p & kContinuative)) ||
       ((p & kParticle) && (p & kConjunctive) && (p & kTeOrDe))))
    return 1;
  /* rule_suffix_noun */
  if ((p & kSuffix) && (n & kNoun)) return 0;
  /* rule_after_particle, rule_after_auxiliary */
  if ((p & kParticle) && !(n & auxiliary_or_particle)) return 0;
  if ((p & kAuxiliary) && !(n & auxiliary_or_particle)) return 0;
  /* rule_particle, rule_auxiliary */
  if (n & auxiliary_or_particle) return 1;
  /* rule_adverbial_noun, rule_after_adverbial_noun */
  if ((n & kNoun) && (n & kAdverbPossible)) return 0;
  if ((p & kNoun) && (p & kAdverbPossible)) return 0;
  /* rule_adverb */
  if ((n | p) & kAdverbial) return 0;
  /* rule_verb_adjective_or_noun */
  if ((p & kVerb) && (n & (kAdjective | kNoun))) return 0;
  /* rule_adjectival_noun_noun */
  if ((p & kNoun) && (p & kAdjectivalStem) && (n & kNoun)) return 0;
  /* rule_adjective_noun */
  if ((p & kAdjective) && (n & kNoun)) return 0;
  /* rule_noun_noun, and no rule */
  return 1;
}

void njd_set_accent_phrase(NJD* njd) {
  NJDNode* node;
  const NJDNode* classified = NULL; /* the word whose kind is in kind */
  unsigned int kind = 0;
  if (njd->head == NULL) return;
  call_once(&heads_once, build_heads);
  for (node = njd->head->next; node != NULL; node = node->next) {
    unsigned int prev_kind;
    if (NJDNode_get_chain_flag(node) >= 0) continue;
    prev_kind = classified == node->prev ? kind : classify(node->prev);
    kind = classify(node);
    classified = node;
    NJDNode_set_chain_flag(node, chain_flag_of(prev_kind, kind));
  }
}
