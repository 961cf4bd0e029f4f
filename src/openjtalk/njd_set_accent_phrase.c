#include "njd_set_accent_phrase.h"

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

void njd_set_accent_phrase(NJD* njd) {
  NJDNode* node;
  if (njd->head == NULL) return;
  for (node = njd->head->next; node != NULL; node = node->next) {
    size_t i;
    int flag = 1;
    if (NJDNode_get_chain_flag(node) >= 0) continue;
    /* the last rule that matches decides */
    for (i = njd_accent_phrase_rules_size; i-- > 0;) {
      if (njd_accent_phrase_rules[i].matches(node->prev, node)) {
        flag = njd_accent_phrase_rules[i].chain_flag;
        break;
      }
    }
    NJDNode_set_chain_flag(node, flag);
  }
}
