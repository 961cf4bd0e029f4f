/* Tables of the pronunciation pass. */
#ifndef QUORLITH_OPENJTALK_NJD_SET_PRONUNCIATION_RULE_H
#define QUORLITH_OPENJTALK_NJD_SET_PRONUNCIATION_RULE_H

#ifdef __cplusplus
extern "C" {
#endif

#define NJD_SET_PRONUNCIATION_KANA_COUNT 369
#define NJD_SET_PRONUNCIATION_SYMBOL_COUNT 1

typedef struct {
  const char* key;
  const char* pron;
  int mora_size;
} NJDPronunciationRule;

extern const NJDPronunciationRule njd_set_pronunciation_kana_list[NJD_SET_PRONUNCIATION_KANA_COUNT];

/* (surface, pronunciation) pairs of symbols that keep their own reading. */
extern const char* const njd_set_pronunciation_symbol_list[NJD_SET_PRONUNCIATION_SYMBOL_COUNT][2];

#ifdef __cplusplus
}
#endif

#endif /* QUORLITH_OPENJTALK_NJD_SET_PRONUNCIATION_RULE_H */
