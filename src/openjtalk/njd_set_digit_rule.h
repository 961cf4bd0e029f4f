/* Tables of the number reading pass: digit values, place units, counter
   readings and voicings, native counters and whole-word day and people
   readings. Features are in the analyser's feature layout (NJDNode_load). */
#ifndef QUORLITH_OPENJTALK_NJD_SET_DIGIT_RULE_H
#define QUORLITH_OPENJTALK_NJD_SET_DIGIT_RULE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  const char* surface;
  int value;
  const char* canonical;
} NJDDigitRule;

/* A numeral's new pronunciation before a counter or unit. */
typedef struct {
  const char* numeral;
  const char* pron;
  int acc;
  int mora_size;
} NJDDigitReading;

/* How a counter after a numeral is voiced: 1 voiced, 2 half-voiced. */
typedef struct {
  const char* numeral;
  int kind;
} NJDDigitVoicing;

typedef struct {
  const char* const* counters;
  size_t counter_size;
  const NJDDigitReading* readings;
  size_t reading_size;
} NJDDigitCounterReadingRule;

typedef struct {
  const char* const* counters;
  size_t counter_size;
  const NJDDigitVoicing* voicings;
  size_t voicing_size;
} NJDDigitCounterVoicingRule;

typedef struct {
  const char* key;
  const char* value;
} NJDDigitKanaPair;

/* A numeral and the feature its node is reloaded with. */
typedef struct {
  const char* numeral;
  const char* feature;
} NJDDigitFeature;

extern const NJDDigitRule njd_digit_list[];
extern const size_t njd_digit_list_size;

/* Indexed by position in a group of four (1 tens, 2 hundreds, 3 thousands);
   entry 0 is NULL. */
extern const char* const njd_digit_small_unit_features[4];

/* Indexed by group (1 万 ... 17 無量大数); entry 0 is NULL. */
#define NJD_DIGIT_LARGE_UNIT_SIZE 17
extern const char* const njd_digit_large_unit_features[NJD_DIGIT_LARGE_UNIT_SIZE + 1];

extern const char njd_digit_decimal_point_feature[];

extern const char* const njd_digit_numeral_words[];
extern const size_t njd_digit_numeral_words_size;
extern const char* const njd_digit_unit_words[];
extern const size_t njd_digit_unit_words_size;

/* The first rule whose counters hold the counter's surface applies. */
extern const NJDDigitCounterReadingRule njd_digit_counter_reading_rules[];
extern const size_t njd_digit_counter_reading_rules_size;
extern const NJDDigitCounterVoicingRule njd_digit_counter_voicing_rules[];
extern const size_t njd_digit_counter_voicing_rules_size;

/* First kana and its voiced (kind 1) or half-voiced (kind 2) form. */
extern const NJDDigitKanaPair njd_digit_voiced_kana[];
extern const size_t njd_digit_voiced_kana_size;
extern const NJDDigitKanaPair njd_digit_half_voiced_kana[];
extern const size_t njd_digit_half_voiced_kana_size;

/* Numerals before 百, and before 千 or 兆; voicing of 百 and 千 after a numeral. */
extern const NJDDigitReading njd_digit_before_hundred[];
extern const size_t njd_digit_before_hundred_size;
extern const NJDDigitReading njd_digit_before_thousand[];
extern const size_t njd_digit_before_thousand_size;
extern const NJDDigitVoicing njd_digit_unit_voicing[];
extern const size_t njd_digit_unit_voicing_size;

/* Counter surface and reading (key, value). */
extern const NJDDigitKanaPair njd_digit_native_counter_list[];
extern const size_t njd_digit_native_counter_list_size;

/* 一人 and 二人. */
extern const NJDDigitFeature njd_digit_people_features[];
extern const size_t njd_digit_people_features_size;
/* 一日 to 十日, and 一日 as the first day of a month. */
extern const NJDDigitFeature njd_digit_day_features[];
extern const size_t njd_digit_day_features_size;
extern const char njd_digit_first_of_month_feature[];
/* 一日間 to 十日間. */
extern const NJDDigitFeature njd_digit_day_span_features[];
extern const size_t njd_digit_day_span_features_size;

extern const char njd_digit_twenty_days_feature[];     /* 二十日 */
extern const char njd_digit_twenty_day_span_feature[]; /* 二十日間 */
extern const char njd_digit_fourteen_days_feature[];   /* 十四日 */
extern const char njd_digit_fourteen_day_span_feature[];
extern const char njd_digit_twenty_feature[];    /* 二十 */
extern const char njd_digit_four_days_feature[]; /* 四日 after 二十 */
extern const char njd_digit_four_day_span_feature[];

#ifdef __cplusplus
}
#endif

#endif
