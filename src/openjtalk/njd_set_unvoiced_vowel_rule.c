/*
 * Holds the constant data behind devoicing: a list that cuts a pron into moras, and three rules
 * pairing candidate moras with the beginnings of moras that may follow them. Each count is taken
 * with sizeof, so it follows its array when entries change.
 */
#include "njd_set_unvoiced_vowel_rule.h"

/* The first prefix match wins, so an entry must stand before any entry that is its own beginning:
   with キ ahead of キョ, キョウ would be split into キ, ョ and ウ. */
const char* const njd_unvoiced_vowel_mora_list[] = {
    "ヴョ", "ヴュ", "ヴャ", "ヴォ", "ヴェ", "ヴィ", "ヴァ", "ヴ",   "ン",   "ヲ",   "ヱ",   "ヰ",
    "ワ",   "ロ",   "レ",   "ル",   "リョ", "リュ", "リャ", "リェ", "リ",   "ラ",   "ヨ",   "ョ",
    "ユ",   "ュ",   "ヤ",   "ャ",   "モ",   "メ",   "ム",   "ミョ", "ミュ", "ミャ", "ミェ", "ミ",
    "マ",   "ポ",   "ボ",   "ホ",   "ペ",   "ベ",   "ヘ",   "プ",   "ブ",   "フォ", "フェ", "フィ",
    "ファ", "フ",   "ピョ", "ピュ", "ピャ", "ピェ", "ピ",   "ビョ", "ビュ", "ビャ", "ビェ", "ビ",
    "ヒョ", "ヒュ", "ヒャ", "ヒェ", "ヒ",   "パ",   "バ",   "ハ",   "ノ",   "ネ",   "ヌ",   "ニョ",
    "ニュ", "ニャ", "ニェ", "ニ",   "ナ",   "ドゥ", "ド",   "トゥ", "ト",   "デョ", "デュ", "デャ",
    "ディ", "デ",   "テョ", "テュ", "テャ", "ティ", "テ",   "ヅ",   "ツォ", "ツェ", "ツィ", "ツァ",
    "ツ",   "ッ",   "ヂ",   "チョ", "チュ", "チャ", "チェ", "チ",   "ダ",   "タ",   "ゾ",   "ソ",
    "ゼ",   "セ",   "ズィ", "ズ",   "スィ", "ス",   "ジョ", "ジュ", "ジャ", "ジェ", "ジ",   "ショ",
    "シュ", "シャ", "シェ", "シ",   "ザ",   "サ",   "ゴ",   "コ",   "ゲ",   "ケ",   "グ",   "ク",
    "ギョ", "ギュ", "ギャ", "ギェ", "ギ",   "キョ", "キュ", "キャ", "キェ", "キ",   "ガ",   "カ",
    "オ",   "ォ",   "エ",   "ェ",   "ウォ", "ウェ", "ウィ", "ウ",   "ゥ",   "イェ", "イ",   "ィ",
    "ア",   "ァ",   "ー",
};
const size_t njd_unvoiced_vowel_mora_list_size =
    sizeof(njd_unvoiced_vowel_mora_list) / sizeof(njd_unvoiced_vowel_mora_list[0]);

static const char* const candidates_0[] = {
    "スィ",
    "ス",
};
/* The サ row is absent: ス qualifies before カ, but not before シ or シャ. */
static const char* const followers_0[] = {
    "カ", "キ", "ク", "ケ", "コ", "タ", "チ", "ツ", "テ", "ト",
    "ハ", "ヒ", "フ", "ヘ", "ホ", "パ", "ピ", "プ", "ペ", "ポ",
};
static const char* const candidates_1[] = {
    "フィ",
    "ヒ",
    "フ",
};
/* Here the ハ row is absent instead: ヒ qualifies before タ, but not before ハ. */
static const char* const followers_1[] = {
    "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ",
    "タ", "チ", "ツ", "テ", "ト", "パ", "ピ", "プ", "ペ", "ポ",
};
static const char* const candidates_2[] = {
    "キュ", "シュ", "チュ", "ツィ", "ヒュ", "ピュ", "テュ", "トゥ",
    "ティ", "キ",   "ク",   "シ",   "チ",   "ツ",   "ピ",   "プ",
};
static const char* const followers_2[] = {
    "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ", "チ", "ツ",
    "テ", "ト", "ハ", "ヒ", "フ", "ヘ", "ホ", "パ", "ピ", "プ", "ペ", "ポ",
};
/* Yields a pointer and its count, filling two struct fields; the argument must be an array, not a
   pointer. */
#define LIST(a) a, sizeof(a) / sizeof(a[0])
const NJDUnvoicedVowelRule njd_unvoiced_vowel_rules[] = {
    {LIST(candidates_0), LIST(followers_0)},
    {LIST(candidates_1), LIST(followers_1)},
    {LIST(candidates_2), LIST(followers_2)},
};
#undef LIST
const size_t njd_unvoiced_vowel_rules_size =
    sizeof(njd_unvoiced_vowel_rules) / sizeof(njd_unvoiced_vowel_rules[0]);
