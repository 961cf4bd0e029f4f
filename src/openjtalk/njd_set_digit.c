/*
 * Rewrites a word list in place so that its numerals get spoken readings. Runs of digits are first
 * cut at points and irregular commas, and each piece becomes a number with place units or a
 * digit-by-digit reading. Silenced nodes are then removed, because the later passes look at direct
 * neighbours and must find a unit next to its counter. Those passes handle points, counters, units
 * and native day and people words, and their order matters: a later one may overwrite readings and
 * chain flags set by an earlier one. The shared state is a counter index, built once per process
 * and then just read.
 */
#include "njd_set_digit.h"

#include <stdlib.h>
#include <string.h>

#include "frontend_exact_index.h"
#include "frontend_text.h"
#include "njd_set_digit_rule.h"

/* Bounds the text that voice_pron builds, terminator included; a pron that would not fit is left
   unvoiced. */
#define NJD_SET_DIGIT_BUFFER_SIZE 1024

/* Most tests fail on the first bytes, so they are compared here. */
static int is(const char* text, const char* value) {
  /* The loop also stops when value ends first, because its zero byte differs from the current byte
     of text. The last comparison then holds only if both strings ended together, so 日 does not
     match 日間. */
  while (*text != '\0' && *text == *value) {
    text++;
    value++;
  }
  return *text == *value;
}

/* Tests the tag, not the text: 十 and 何 can pass as well as digits, and so can a point or comma
   tagged as a numeral. get_digit tells the digits apart. */
static int is_su(const NJDNode* node) {
  return is(NJDNode_get_pos_group1(node), "数");
}

static int is_comma(const NJDNode* node) {
  return is(NJDNode_get_string(node), "，");
}

static int is_period(const NJDNode* node) {
  const char* s = NJDNode_get_string(node);
  return is(s, "．") || is(s, "・");
}

/* The day and people words loaded from the rule tables carry 副詞可能, so they count as counters too.
   A decimal point does so through 助数詞 once it has been reloaded. */
static int is_counter(const NJDNode* node) {
  return is(NJDNode_get_pos_group2(node), "助数詞") || is(NJDNode_get_pos_group1(node), "副詞可能");
}

static int in_list(const char* text, const char* const* list, size_t size) {
  size_t i;
  for (i = 0; i < size; i++)
    if (is(text, list[i])) return 1;
  return 0;
}

FRONTEND_EXACT_LOOKUP(find_digit_entry, &njd_digit_list[0].surface, sizeof(njd_digit_list[0]),
                      njd_digit_list_size, 1)

static const NJDDigitRule* find_digit(const char* surface) {
  long i = find_digit_entry(&surface);
  return i < 0 ? NULL : &njd_digit_list[i];
}

/* The node's digit value, or -1. */
static int get_digit(const NJDNode* node) {
  /* A numeral without a table entry, such as 十, gives -1 and so ends a run of digits instead of
     joining it. */
  const NJDDigitRule* rule;
  if (!is_su(node) || is(NJDNode_get_string(node), "*")) return -1;
  rule = find_digit(NJDNode_get_string(node));
  return rule != NULL ? rule->value : -1;
}

/* Marks a node for removal by clearing its pron. It stays linked until NJD_remove_silent_node is
   called, so neighbour tests can still see its text and tags. */
static void silence(NJDNode* node) {
  NJDNode_set_pron(node, NULL);
}

static void set_reading(NJDNode* node, const char* pron, int acc, int mora_size) {
  NJDNode_set_pron(node, pron);
  NJDNode_set_acc(node, acc);
  NJDNode_set_mora_size(node, mora_size);
}

/* Matches on the node's text, not its current reading, so an earlier change of pron does not hide
   the numeral. One without an entry keeps its reading, accent and mora count. */
static void apply_reading(NJDNode* node, const NJDDigitReading* readings, size_t size) {
  size_t i;
  for (i = 0; i < size; i++)
    if (is(NJDNode_get_string(node), readings[i].numeral)) {
      set_reading(node, readings[i].pron, readings[i].acc, readings[i].mora_size);
      return;
    }
}

/* The voicing kind for a numeral, or 0. */
static int find_voicing(const char* numeral, const NJDDigitVoicing* voicings, size_t size) {
  size_t i;
  for (i = 0; i < size; i++)
    if (is(numeral, voicings[i].numeral)) return voicings[i].kind;
  return 0;
}

/* Voices the first kana of the node's pron (kind 1) or half-voices it (2). */
static void voice_pron(NJDNode* node, int kind) {
  const NJDDigitKanaPair* table = kind == 1 ? njd_digit_voiced_kana : njd_digit_half_voiced_kana;
  size_t size = kind == 1 ? njd_digit_voiced_kana_size : njd_digit_half_voiced_kana_size;
  const char* pron = NJDNode_get_pron(node);
  size_t i;
  /* Kind 0 means that no voicing rule named the numeral; callers pass it straight through, so it
     has to be a no-op here. */
  if (kind != 1 && kind != 2) return;
  for (i = 0; i < size; i++) {
    if (frontend_starts_with(pron, table[i].key)) {
      size_t key = strlen(table[i].key);
      char buff[NJD_SET_DIGIT_BUFFER_SIZE];
      size_t value = strlen(table[i].value);
      size_t rest = strlen(pron + key);
      /* rest leaves out the terminator, so the sum must stay below the buffer size for the rest +
         1 bytes copied below to fit. For ホン with kind 1, ボ replaces ホ and ン is copied behind it. */
      if (value + rest >= sizeof(buff)) return;
      memcpy(buff, table[i].value, value);
      memcpy(buff + value, pron + key, rest + 1);
      NJDNode_set_pron(node, buff);
      return;
    }
  }
}

/* A new node made from a feature text; NULL when memory runs out. */
static NJDNode* new_node(const char* feature) {
  return NJDNode_create_loaded(feature);
}

/* Inserts a node with the feature after node; returns the inserted node, or
   node itself when nothing was inserted. */
static NJDNode* insert_after(NJDNode* node, const char* feature) {
  NJDNode* inserted;
  /* Nothing is added at the tail of the list. read_digits_as_number does not run into this, as it
     inserts a unit only while more digits of its run follow. */
  if (node->next == NULL) return node;
  inserted = new_node(feature);
  if (inserted == NULL) return node;
  if (NJDNode_insert(node, node->next, inserted) == NULL) {
    /* The list did not take the node, so it still belongs to this function and has to be released
       here. */
    NJDNode_clear(inserted);
    free(inserted);
    return node;
  }
  return inserted;
}

static void reload(NJDNode* node, const char* feature) {
  NJDNode_load(node, feature);
}

/* ---- phase 1: runs of numerals ---- */

static int count_nodes(const NJDNode* start, const NJDNode* end) {
  int n = 0;
  for (; start != NULL; start = start->next) {
    n++;
    if (start == end) break;
  }
  return n;
}

/* Weighs the neighbours of a run: zero or more means a number, less than zero means digit by
   digit. With no telling neighbour the score is 0, hence a number. A run between two dashes gets
   -2 - 2 = -4 and is spelled out, while one after a dash but before a counter gets -2 + 2 = 0 and
   stays a number. */
static int score_digit_sequence(const NJDNode* start, const NJDNode* end) {
  static const char* const kDashes[] = {"―", "−", "‐", "—", "－"};
  const size_t dash_size = sizeof(kDashes) / sizeof(kDashes[0]);
  const NJDNode* prev = start->prev;
  const NJDNode* next = end->next;
  int score = 0;
  if (prev != NULL) {
    const char* s = NJDNode_get_string(prev);
    if (is(NJDNode_get_pos_group1(prev), "数接続")) score += 2;
    if (is_counter(prev)) score += 1;
    if (is_period(prev)) {
      /* Digits behind a decimal point are spelled out. The weight outdoes the +4 of a point that
         follows, so the 23 in 1.23.45 still ends at -1. */
      if (prev->prev != NULL && is_su(prev->prev)) score -= 5;
    } else if (in_list(s, kDashes, dash_size)) {
      score -= 2;
    } else if (is(s, "（")) {
      if (prev->prev != NULL && is_su(prev->prev)) score -= 2;
    } else if (is(s, "）") || is(s, "番号")) {
      score -= 2;
    }
    if (prev->prev != NULL && is(NJDNode_get_string(prev->prev), "番号")) score -= 2;
  }
  if (next != NULL) {
    const char* s = NJDNode_get_string(next);
    if (is_counter(next)) score += 2;
    if (in_list(s, kDashes, dash_size) || is(s, "（")) {
      score -= 2;
    } else if (is(s, "）")) {
      if (next->next != NULL && is_su(next->next)) score -= 2;
    } else if (is(s, "番号")) {
      score -= 2;
    } else if (is_period(next)) {
      score += 4;
    }
  }
  return score;
}

/* Reads the run in groups of four digits from the right; place is the position within a group and
   groups the number of groups still to come. For 12050, n is 5, so first is 1 and groups is 1: 一
   gets 万, 二 gets 千, the zeros fall silent and 五 gets 十, giving 一万二千五十. A single digit keeps its
   own reading, and a run with too many groups for the unit table is left unchanged. */
static void read_digits_as_number(NJDNode* start, NJDNode* end) {
  int n = count_nodes(start, end);
  int first, groups, place, nonzero = 0;
  NJDNode* node;
  if (n <= 1) return;
  first = n % 4 == 0 ? 4 : n % 4;
  groups = first < n ? (n - first) / 4 : 0;
  if (groups > NJD_DIGIT_LARGE_UNIT_SIZE) return;
  place = first - 1;
  for (node = start; node != NULL; node = node->next) {
    /* Taken before node can move on to an inserted unit; compared afterwards, it could miss end
       and run past the digits. */
    const int last = node == end;
    const int value = get_digit(node);
    if (value > 0) nonzero = 1;
    if (value == 0) {
      silence(node);
      NJDNode_set_acc(node, 0);
      NJDNode_set_mora_size(node, 0);
    }
    if (place > 0) {
      /* A one above the ones place turns into the unit itself, so 10 is 十 and not 一十. In the ones
         place it is kept, which gives 一万 for 10000. */
      if (value == 1)
        reload(node, njd_digit_small_unit_features[place]);
      else if (value > 1)
        node = insert_after(node, njd_digit_small_unit_features[place]);
    } else {
      /* A group made up of zeros gets no large unit: 100000000 becomes 一億 without 万. */
      if (nonzero && groups > 0) node = insert_after(node, njd_digit_large_unit_features[groups]);
      nonzero = 0;
      groups--;
    }
    place = place == 0 ? 3 : place - 1;
    if (last) break;
  }
}

/* Gives 〇 (or ０), 二 and 五 their two-mora readings, with zero for 〇;
   returns 0 and leaves any other numeral alone. */
static int lengthen_numeral(NJDNode* node, const char* zero) {
  const char* s = NJDNode_get_string(node);
  const char* pron = is(s, "〇") || is(s, "０") ? zero
                     : is(s, "二")              ? "ニー"
                     : is(s, "五")              ? "ゴー"
                                                : NULL;
  if (pron == NULL) return 0;
  NJDNode_set_pron(node, pron);
  NJDNode_set_mora_size(node, 2);
  return 1;
}

/* Joins the digits in pairs: the first of a pair opens a phrase with flag 0, the second is
   attached with flag 1 and puts the accent of the pair, 3, on the first. An odd last digit stands
   alone. Chain rules are cleared so that none of the words' own remain. A single digit is left as
   it is. */
static void read_digits_one_by_one(NJDNode* start, NJDNode* end) {
  NJDNode* node;
  int k = 0;
  if (start == NULL || start == end) return;
  for (node = start; node != NULL; node = node->next, k++) {
    lengthen_numeral(node, "ゼロ");
    NJDNode_set_chain_rule(node, NULL);
    if (k % 2 == 0) {
      NJDNode_set_chain_flag(node, 0);
    } else {
      NJDNode_set_chain_flag(node, 1);
      NJDNode_set_acc(node->prev, 3);
    }
    if (node == end) break;
  }
}

/* kOpen means that the commas and the first digit settle nothing and score_digit_sequence has to
   decide. */
enum { kOpen, kNumber, kOneByOne };

/* Works through the run piece by piece, each piece ending before a point, before an irregular
   comma or at end. The digits after an irregular comma are judged afresh, with the comma as their
   left neighbour. The caller must pass an end that is reachable from start. */
static void convert_digit_sequence(NJD* njd, NJDNode* start, NJDNode* end) {
  while (start != NULL) {
    NJDNode* cur = start;
    NJDNode* node;
    NJDNode* leftmost_comma = NULL;
    int regular = 1, commas = 0, position, decision;

    if (is_comma(start) || is_period(start)) {
      if (start == end) return;
      start = start->next;
      continue;
    }
    while (cur->next != NULL && cur != end && !is_period(cur->next)) cur = cur->next;
    while (cur->prev != NULL && cur != start && is_comma(cur)) cur = cur->prev;

    /* Walks from the right, where a regular comma sits at positions 3, 7, 11 and so on. 1,234,567
       has commas at 3 and 7 and passes; 12,34 has one at 2 and fails, and so does a digit at
       position 3, as in 1234. */
    for (node = cur, position = 0;; node = node->prev, position++) {
      if (is_comma(node)) {
        commas++;
        leftmost_comma = node;
        if (position % 4 != 3) regular = 0;
      } else if (position % 4 == 3) {
        regular = 0;
      }
      if (node == start) break;
    }

    decision = regular ? kNumber : kOpen;
    /* A leading zero rules out a number even when the commas are regular, so 012 is spelled out. A
       lone zero is not affected. */
    if (cur != start && get_digit(start) == 0) decision = kOneByOne;
    if (decision == kNumber && commas == 0) decision = kOpen;

    if (decision == kNumber) {
      /* The commas have to go before the digits are counted, or they would take up places. Neither
         start nor cur is a comma here, so both stay in the list and can be used afterwards. */
      for (node = start; node != cur;) {
        if (is_comma(node))
          node = NJD_remove_node(njd, node);
        else
          node = node->next;
      }
      read_digits_as_number(start, cur);
    } else {
      /* Only the digits before the first comma are handled in this round; for 12,34 that is 12,
         and the next round skips the comma and takes 34. */
      if (leftmost_comma != NULL) cur = leftmost_comma->prev;
      if (decision == kOpen) decision = score_digit_sequence(start, cur) >= 0 ? kNumber : kOneByOne;
      if (decision == kNumber)
        read_digits_as_number(start, cur);
      else
        read_digits_one_by_one(start, cur);
    }
    if (cur == end) return;
    start = cur->next;
  }
}

/* A point or comma joins a run only when it is tagged as a numeral itself; with another tag it
   ends the run. */
static int belongs_to_run(const NJDNode* node) {
  return get_digit(node) >= 0 || (is_su(node) && (is_period(node) || is_comma(node)));
}

static void read_number_runs(NJD* njd) {
  NJDNode* node;
  NJDNode* start = NULL;
  for (node = njd->head; node != NULL; node = node->next) {
    if (is_su(node)) {
      const NJDDigitRule* rule = find_digit(NJDNode_get_string(node));
      if (rule != NULL) {
        /* Later passes compare against kanji, so ３ or さん must become 三 first. The canonical forms
           are entries of the same table, so get_digit still finds them. */
        NJDNode_set_string(node, rule->canonical);
        NJDNode_set_orig(node, rule->canonical);
      }
    }
    if (belongs_to_run(node)) {
      if (start == NULL) start = node;
      /* No later node can close a run that reaches the tail, so it is converted here. */
      if (node->next == NULL) {
        convert_digit_sequence(njd, start, node);
        return;
      }
    } else if (start != NULL) {
      convert_digit_sequence(njd, start, node->prev);
      start = NULL;
    }
  }
}

/* ---- phase 2: decimals, counters and units ---- */

static void read_decimal_points(NJD* njd) {
  NJDNode* node;
  /* Starts at the second node, since a decimal point needs a numeral before it. */
  for (node = njd->head->next; node != NULL && node->next != NULL; node = node->next) {
    NJDNode* prev = node->prev;
    if (!is_period(node) || is(NJDNode_get_string(prev), "*") || !is_su(prev) || !is_su(node->next))
      continue;
    reload(node, njd_digit_decimal_point_feature);
    NJDNode_set_chain_flag(node, 1);
    /* Only the digit right before the point is adjusted: 0.5 starts with レー, 2.5 with ニー, and 六
       gets accent 1. The next loop then passes over the nouns that follow, so a second point in
       the same stretch is not read as a decimal. */
    if (!lengthen_numeral(prev, "レー") && is(NJDNode_get_string(prev), "六"))
      NJDNode_set_acc(prev, 1);
    while (node->next != NULL && is(NJDNode_get_pos(node->next), "名詞")) node = node->next;
    node = node->next;
    /* The list can end with those nouns, and the loop step would then follow a null pointer. */
    if (node == NULL) break;
  }
}

/* Every counter of the counter rules with the first reading and voicing rule
   naming it, indexed by text once per process. */
typedef struct {
  const char* counter;
  long reading; /* rule number, -1 for none */
  long voicing;
} CounterRules;

static CounterRules* counter_rules;
static FrontendExactIndex counter_rules_index;
/* Guards the two objects above: they are filled inside call_once and not changed afterwards, so
   lookups need no lock. */
static once_flag counter_rules_once = ONCE_FLAG_INIT;

static long find_counter_entry(const char* counter) {
  return FrontendExactIndex_find(&counter_rules_index, &counter);
}

static void build_counter_rules(void) {
  size_t i, j, n = 0, count = 0;
  for (i = 0; i < njd_digit_counter_reading_rules_size; i++)
    count += njd_digit_counter_reading_rules[i].counter_size;
  for (i = 0; i < njd_digit_counter_voicing_rules_size; i++)
    count += njd_digit_counter_voicing_rules[i].counter_size;
  /* Leaving counter_rules null is not an error: njd_digit_find_counter_rules then scans the rule
     tables and gives the same answers more slowly. */
  if (count == 0 || count > 65534) return;
  /* Kept for the life of the process, like the rule tables. */
  counter_rules = (CounterRules*)malloc(count * sizeof(CounterRules));
  if (counter_rules == NULL) return;
  for (i = 0; i < njd_digit_counter_reading_rules_size; i++)
    for (j = 0; j < njd_digit_counter_reading_rules[i].counter_size; j++)
      counter_rules[n++].counter = njd_digit_counter_reading_rules[i].counters[j];
  for (i = 0; i < njd_digit_counter_voicing_rules_size; i++)
    for (j = 0; j < njd_digit_counter_voicing_rules[i].counter_size; j++)
      counter_rules[n++].counter = njd_digit_counter_voicing_rules[i].counters[j];
  /* A counter named by several rules, such as 分, fills several entries here. The index resolves
     its text to one of them, and the loops below record both rule numbers on that entry. */
  for (i = 0; i < count; i++) counter_rules[i].reading = counter_rules[i].voicing = -1;
  FrontendExactIndex_build(&counter_rules_index, &counter_rules[0].counter, sizeof(CounterRules),
                           count, 1);
  if (!counter_rules_index.indexed) {
    free(counter_rules);
    counter_rules = NULL;
    return;
  }
  /* rules in order: the first to name a counter is kept */
  for (i = 0; i < njd_digit_counter_reading_rules_size; i++)
    for (j = 0; j < njd_digit_counter_reading_rules[i].counter_size; j++) {
      CounterRules* e =
          &counter_rules[find_counter_entry(njd_digit_counter_reading_rules[i].counters[j])];
      if (e->reading < 0) e->reading = (long)i;
    }
  for (i = 0; i < njd_digit_counter_voicing_rules_size; i++)
    for (j = 0; j < njd_digit_counter_voicing_rules[i].counter_size; j++) {
      CounterRules* e =
          &counter_rules[find_counter_entry(njd_digit_counter_voicing_rules[i].counters[j])];
      if (e->voicing < 0) e->voicing = (long)i;
    }
}

void njd_digit_find_counter_rules(const char* counter, long* reading, long* voicing) {
  size_t i;
  /* Has to come before the null test, as the index does not exist until the first call has built
     it. */
  call_once(&counter_rules_once, build_counter_rules);
  if (counter_rules != NULL) {
    long e = find_counter_entry(counter);
    *reading = e < 0 ? -1 : counter_rules[e].reading;
    *voicing = e < 0 ? -1 : counter_rules[e].voicing;
    return;
  }
  *reading = *voicing = -1;
  for (i = 0; i < njd_digit_counter_reading_rules_size; i++) {
    const NJDDigitCounterReadingRule* rule = &njd_digit_counter_reading_rules[i];
    if (in_list(counter, rule->counters, rule->counter_size)) {
      *reading = (long)i;
      break;
    }
  }
  for (i = 0; i < njd_digit_counter_voicing_rules_size; i++) {
    const NJDDigitCounterVoicingRule* rule = &njd_digit_counter_voicing_rules[i];
    if (in_list(counter, rule->counters, rule->counter_size)) {
      *voicing = (long)i;
      break;
    }
  }
}

/* Fits each numeral to the counter right after it: 一 before 本 becomes イッ and ホン becomes ポン, while
   三 keeps its reading and gives ボン. A reloaded decimal point is treated the same way, so 1.5
   starts with イッ. */
static void read_counters(NJD* njd) {
  NJDNode* node;
  for (node = njd->head->next; node != NULL; node = node->next) {
    NJDNode* numeral = node->prev;
    long reading, voicing;
    if (!is_su(numeral) || !is_counter(node)) continue;
    njd_digit_find_counter_rules(NJDNode_get_string(node), &reading, &voicing);
    if (reading >= 0) {
      const NJDDigitCounterReadingRule* rule = &njd_digit_counter_reading_rules[reading];
      apply_reading(numeral, rule->readings, rule->reading_size);
    }
    if (voicing >= 0) {
      const NJDDigitCounterVoicingRule* rule = &njd_digit_counter_voicing_rules[voicing];
      voice_pron(node,
                 find_voicing(NJDNode_get_string(numeral), rule->voicings, rule->voicing_size));
    }
    /* The numeral opens a phrase and the counter joins it. In 二十本 this also splits 十 from 二, which
       read_units mends afterwards; running the two passes the other way round would leave the
       split. */
    NJDNode_set_chain_flag(numeral, 0);
    NJDNode_set_chain_flag(node, 1);
  }
}

/* Joins a numeral to the unit after it and opens a new phrase after a unit, so 二十五 becomes 二十 and
   五. It also fixes the sounds around 百, 千 and 兆: 三百 gets ビャク, 八百 gets ハッ and ピャク. */
static void read_units(NJD* njd) {
  NJDNode* node;
  for (node = njd->head->next; node != NULL; node = node->next) {
    NJDNode* numeral = node->prev;
    const char* unit = NJDNode_get_string(node);
    const char* digit = NJDNode_get_string(numeral);
    if (!is_su(numeral)) continue;
    if (is_su(node)) {
      if (in_list(digit, njd_digit_numeral_words, njd_digit_numeral_words_size) &&
          in_list(unit, njd_digit_unit_words, njd_digit_unit_words_size)) {
        NJDNode_set_chain_flag(numeral, 0);
        NJDNode_set_chain_flag(node, 1);
      } else if (in_list(digit, njd_digit_unit_words, njd_digit_unit_words_size) &&
                 in_list(unit, njd_digit_numeral_words, njd_digit_numeral_words_size)) {
        NJDNode_set_chain_flag(node, 0);
      }
    }
    if (is(unit, "百"))
      apply_reading(numeral, njd_digit_before_hundred, njd_digit_before_hundred_size);
    else if (is(unit, "千") || is(unit, "兆"))
      apply_reading(numeral, njd_digit_before_thousand, njd_digit_before_thousand_size);
    if (is(unit, "百") || is(unit, "千"))
      voice_pron(node, find_voicing(NJDNode_get_string(numeral), njd_digit_unit_voicing,
                                    njd_digit_unit_voicing_size));
  }
}

static const char* find_feature(const char* numeral, const NJDDigitFeature* list, size_t size) {
  size_t i;
  for (i = 0; i < size; i++)
    if (is(numeral, list[i].numeral)) return list[i].feature;
  return NULL;
}

/* Gives 一 and 二 their native readings before listed counters, and swaps a numeral with 人, 日 or 日間
   for one ready-made word. The numeral's node takes over the whole word and the counter falls
   silent. */
static void read_native_counters_people_and_days(NJD* njd) {
  NJDNode* node;
  for (node = njd->head; node != NULL; node = node->next) {
    NJDNode* counter = node->next;
    const char* numeral = NJDNode_get_string(node);
    const char* surface;
    const char* feature = NULL;
    size_t i;
    if (!is_su(node) || counter == NULL) continue;
    surface = NJDNode_get_string(counter);
    if (is(surface, "*")) continue;
    /* The numeral must be the whole number: in 二十一人, 一 follows 十 and must not become ヒトリ. A
       numeral tagged 記号 does not block the match. */
    if (node->prev != NULL && is_su(node->prev) && !is(NJDNode_get_pos(node->prev), "記号"))
      continue;
    if (!is_counter(counter)) continue;

    for (i = 0; i < njd_digit_native_counter_list_size; i++) {
      const NJDDigitKanaPair* pair = &njd_digit_native_counter_list[i];
      /* The reading has to match as well as the text, so 月 read as ツキ gives ヒト for 一 but 月 with
         another reading does not. */
      if (is(surface, pair->key) && is(NJDNode_get_read(counter), pair->value)) {
        const char* reading = is(numeral, "一") ? "ヒト" : is(numeral, "二") ? "フタ" : NULL;
        if (reading != NULL) {
          NJDNode_set_read(node, reading);
          set_reading(node, reading, 0, 2);
        }
        break;
      }
    }

    if (is(surface, "人")) {
      feature = find_feature(numeral, njd_digit_people_features, njd_digit_people_features_size);
    } else if (is(surface, "日")) {
      /* After a word containing 月, 一日 is a date and becomes ツイタチ; elsewhere it is イチニチ. */
      if (node->prev != NULL && strstr(NJDNode_get_string(node->prev), "月") != NULL &&
          is(numeral, "一"))
        feature = njd_digit_first_of_month_feature;
      else
        feature = find_feature(numeral, njd_digit_day_features, njd_digit_day_features_size);
    } else if (is(surface, "日間")) {
      feature =
          find_feature(numeral, njd_digit_day_span_features, njd_digit_day_span_features_size);
    }
    if (feature != NULL) {
      reload(node, feature);
      silence(counter);
    }
  }
}

/* Covers 十四日, 二十日 and 二十四日, with 日間 as well, which the previous pass skips because their last
   numeral follows another one. A numeral before the first node rules the match out, so 三十四日 does
   not hit 十四日. */
static void read_twenty_and_fourteen(NJD* njd) {
  NJDNode* x;
  for (x = njd->head; x != NULL; x = x->next) {
    NJDNode* y = x->next;
    NJDNode* z = y != NULL ? y->next : NULL;
    const char* xs;
    const char* ys;
    const char* zs;
    if (z == NULL) continue;
    if (x->prev != NULL && is_su(x->prev)) continue;
    xs = NJDNode_get_string(x);
    ys = NJDNode_get_string(y);
    zs = NJDNode_get_string(z);
    if (is(xs, "十") && is(ys, "四")) {
      const char* feature = is(zs, "日")     ? njd_digit_fourteen_days_feature
                            : is(zs, "日間") ? njd_digit_fourteen_day_span_feature
                                             : NULL;
      if (feature != NULL) {
        reload(x, feature);
        silence(y);
        silence(z);
      }
    } else if (is(xs, "二") && is(ys, "十")) {
      if (is(zs, "日") || is(zs, "日間")) {
        reload(x, is(zs, "日") ? njd_digit_twenty_days_feature : njd_digit_twenty_day_span_feature);
        silence(y);
        silence(z);
      } else if (is(zs, "四") && z->next != NULL) {
        const char* ws = NJDNode_get_string(z->next);
        if (is(ws, "日") || is(ws, "日間")) {
          /* 二十四日 is kept as two words, 二十 and 四日, so the first two nodes are reloaded and the last
             two fall silent. */
          reload(x, njd_digit_twenty_feature);
          reload(y, is(ws, "日") ? njd_digit_four_days_feature : njd_digit_four_day_span_feature);
          silence(z);
          silence(z->next);
        }
      }
    }
  }
}

void njd_set_digit(NJD* njd) {
  const NJDNode* node;
  int found = 0;
  for (node = njd->head; node != NULL && !found; node = node->next) found = is_su(node);
  /* without numerals every phase leaves the list as it is */
  if (!found) return;

  read_number_runs(njd);

  /* Zeros silenced in 二〇〇人 stand between 百 and 人; unless they are removed, read_counters would not
     see the pair. */
  NJD_remove_silent_node(njd);
  if (njd->head == NULL) return;
  read_decimal_points(njd);
  read_counters(njd);
  read_units(njd);
  read_native_counters_people_and_days(njd);
  read_twenty_and_fourteen(njd);
  NJD_remove_silent_node(njd);
}
