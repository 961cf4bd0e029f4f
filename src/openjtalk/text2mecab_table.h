/* Conversion table of the text normaliser. */
#ifndef QUORLITH_OPENJTALK_TEXT2MECAB_TABLE_H
#define QUORLITH_OPENJTALK_TEXT2MECAB_TABLE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Pairs each UTF-8 key with the text that text2mecab() writes for it; the count sizes both table
   and prefix index. */
#define TEXT2MECAB_RULE_COUNT 184

typedef struct {
  const char* key;
  const char* replacement;
} Text2MecabRule;

extern const Text2MecabRule text2mecab_rules[TEXT2MECAB_RULE_COUNT];

#ifdef __cplusplus
}
#endif

#endif /* QUORLITH_OPENJTALK_TEXT2MECAB_TABLE_H */
