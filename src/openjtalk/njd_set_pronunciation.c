/*
 * Gives words without moras a pronunciation, joins neighbouring kana fillers, then adjusts some
 * pronunciations by looking at the following word. A word is dropped by setting its pron to NULL,
 * which reads back as "*", and letting NJD_remove_silent_node take it out. The order matters:
 * fillers created by the first step feed the merge, and the last loop compares true neighbours
 * only once silenced words are gone.
 */
#include "njd_set_pronunciation.h"

#include <string.h>

#include "frontend_prefix_index.h"
#include "frontend_text.h"
#include "njd_set_pronunciation_rule.h"

static const char kFiller[] = "フィラー";
static const char kSymbol[] = "記号";
static const char kAuxiliaryVerb[] = "助動詞";
static const char kVerb[] = "動詞";

/* Most tests fail on the first bytes, so they are compared here. */
static int is(const char* text, const char* value) {
  while (*text != '\0' && *text == *value) {
    text++;
    value++;
  }
  /* Both texts must end together; if one is just a prefix of the other, a terminator meets a
     non-zero byte here. */
  return *text == *value;
}

FRONTEND_PREFIX_LOOKUP(find_kana_entry, &njd_set_pronunciation_kana_list[0].key,
                       sizeof(njd_set_pronunciation_kana_list[0]), NJD_SET_PRONUNCIATION_KANA_COUNT)

static const NJDPronunciationRule* find_kana_prefix(const char* str) {
  long i = find_kana_entry(str);
  return i < 0 ? NULL : &njd_set_pronunciation_kana_list[i];
}

/* The whole surface must equal one key, unlike the prefix lookup above, so a filler spelled with
   several keys is not merged. */
static int is_kana_key(const char* str) {
  int i;
  for (i = 0; i < NJD_SET_PRONUNCIATION_KANA_COUNT; i++) {
    if (is(str, njd_set_pronunciation_kana_list[i].key)) return 1;
  }
  return 0;
}

static const char* find_symbol(const char* str) {
  int i;
  for (i = 0; i < NJD_SET_PRONUNCIATION_SYMBOL_COUNT; i++) {
    if (is(str, njd_set_pronunciation_symbol_list[i][0])) {
      return njd_set_pronunciation_symbol_list[i][1];
    }
  }
  return NULL;
}

/* Reads a word the dictionary gave no moras from its surface. */
static void read_unknown_word(NJDNode* node) {
  const char* str;
  const char* symbol;

  /* The loop below appends, so old values are cleared first; a pron still reading "*" afterwards
     means that no kana matched. */
  NJDNode_set_read(node, NULL);
  NJDNode_set_pron(node, NULL);
  str = NJDNode_get_string(node);
  while (*str != '\0') {
    const NJDPronunciationRule* rule = find_kana_prefix(str);
    if (rule != NULL) {
      NJDNode_add_read(node, rule->pron);
      NJDNode_add_pron(node, rule->pron);
      NJDNode_add_mora_size(node, rule->mora_size);
      str += strlen(rule->key);
    } else {
      /* Moves one byte, not one character, so an unmatched multi-byte character takes several
         turns and adds nothing to the reading. */
      str++;
    }
  }
  if (NJDNode_get_mora_size(node) > 0) {
    NJDNode_set_pos(node, kFiller);
    NJDNode_set_pos_group1(node, NULL);
    NJDNode_set_pos_group2(node, NULL);
    NJDNode_set_pos_group3(node, NULL);
  }
  if (is(NJDNode_get_orig(node), "*")) NJDNode_set_orig(node, NJDNode_get_string(node));
  if (is(NJDNode_get_pron(node), "*") && (symbol = find_symbol(NJDNode_get_string(node))) != NULL) {
    NJDNode_set_read(node, symbol);
    NJDNode_set_pron(node, symbol);
  }
  /* Last resort: the word becomes a pause, which also keeps it from being removed as silent. */
  if (is(NJDNode_get_pron(node), "*")) {
    NJDNode_set_read(node, "、");
    NJDNode_set_pron(node, "、");
    NJDNode_set_pos(node, kSymbol);
  }
}

/* Joins runs of single-unit fillers into their first word; returns whether
   it silenced any word. */
static int merge_fillers(NJD* njd) {
  NJDNode* target = NULL;
  NJDNode* node;
  int merged = 0;
  for (node = njd->head; node != NULL; node = node->next) {
    if (!is(NJDNode_get_pos(node), kFiller) || !is_kana_key(NJDNode_get_string(node))) {
      target = NULL;
    } else if (target == NULL) {
      target = node;
    } else {
      /* The target stays the same for the whole run: of three such fillers, the first ends with
         all three texts and the summed mora count, and the other two are silenced. */
      NJDNode_add_string(target, node->string);
      NJDNode_add_orig(target, node->orig);
      NJDNode_add_read(target, node->read);
      NJDNode_add_pron(target, node->pron);
      NJDNode_add_mora_size(target, node->mora_size);
      NJDNode_set_pron(node, NULL);
      merged = 1;
    }
  }
  return merged;
}

void njd_set_pronunciation(NJD* njd) {
  NJDNode* node;
  int silent = 0;

  for (node = njd->head; node != NULL; node = node->next) {
    const char* pron;
    if (NJDNode_get_mora_size(node) == 0) read_unknown_word(node);
    pron = NJDNode_get_pron(node);
    if (pron[0] == '*' && pron[1] == '\0') silent = 1;
  }
  /* only words whose pron reads "*" are removed */
  if (silent) NJD_remove_silent_node(njd);

  /* no word is silent after the first removal unless fillers were merged */
  if (merge_fillers(njd)) NJD_remove_silent_node(njd);

  for (node = njd->head; node != NULL && node->next != NULL; node = node->next) {
    NJDNode* next = node->next;
    /* For a verb followed by the auxiliary う, the ウ is spoken as a lengthening of the verb's last
       vowel; only pron changes, read stays. */
    if (is(NJDNode_get_pron(next), "ウ") && is(NJDNode_get_pos(next), kAuxiliaryVerb) &&
        (is(NJDNode_get_pos(node), kVerb) || is(NJDNode_get_pos(node), kAuxiliaryVerb)) &&
        NJDNode_get_mora_size(node) > 0) {
      NJDNode_set_pron(next, "ー");
    }
    if (is(NJDNode_get_string(next), "？") && is(NJDNode_get_pos(node), kAuxiliaryVerb)) {
      if (is(NJDNode_get_string(node), "です")) {
        NJDNode_set_pron(node, "デス");
      } else if (is(NJDNode_get_string(node), "ます")) {
        NJDNode_set_pron(node, "マス");
      }
    }
  }
}
