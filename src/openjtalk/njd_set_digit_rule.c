/*
 * Constant tables that steer the number reading pass: digit spellings, word entries for units and
 * days, and the sound changes between numerals and counters. Counter rules pair a list of counters
 * with a list of readings or voicings, and where a counter is in several lists the first rule
 * wins, so their order matters. Numerals are keyed by canonical kanji, so the digit list must have
 * been applied to the text before the other tables are searched. The numbers in a reading are
 * accent and mora count, in that order; word entries give them as accent/mora count.
 */
#include "njd_set_digit_rule.h"

/* Each entry holds a spelling, its value and the form that replaces it in the text. ０ maps to
   itself and not to 〇, so code that tests for zero has to accept both. Each replacement is also a
   spelling in this list, so a second lookup still succeeds. */
const NJDDigitRule njd_digit_list[] = {
    {"○", 0, "〇"},    {"１", 1, "一"},   {"２", 2, "二"},     {"３", 3, "三"}, {"４", 4, "四"},
    {"５", 5, "五"},   {"６", 6, "六"},   {"７", 7, "七"},     {"８", 8, "八"}, {"９", 9, "九"},
    {"一", 1, "一"},   {"二", 2, "二"},   {"三", 3, "三"},     {"四", 4, "四"}, {"五", 5, "五"},
    {"六", 6, "六"},   {"七", 7, "七"},   {"八", 8, "八"},     {"九", 9, "九"}, {"いち", 1, "一"},
    {"に", 2, "二"},   {"さん", 3, "三"}, {"よん", 4, "四"},   {"ご", 5, "五"}, {"ろく", 6, "六"},
    {"なな", 7, "七"}, {"はち", 8, "八"}, {"きゅう", 9, "九"}, {"〇", 0, "〇"}, {"０", 0, "０"},
    {"壱", 1, "一"},   {"弐", 2, "二"},   {"貳", 2, "二"},     {"ニ", 2, "二"}, {"参", 3, "三"},
    {"し", 4, "四"},   {"しち", 7, "七"}, {"く", 9, "九"},
};
const size_t njd_digit_list_size = sizeof(njd_digit_list) / sizeof(njd_digit_list[0]);

/* Indexed by the number of four-digit groups still to come: 1 is 万, 2 is 億. Index 0 is null
   because the last group has no unit and is never looked up. Moving an entry would change the
   value that is spoken. */
const char* const njd_digit_large_unit_features[NJD_DIGIT_LARGE_UNIT_SIZE + 1] = {
    NULL,
    "万,名詞,数,*,*,*,*,万,マン,マン,1/2,*",
    "億,名詞,数,*,*,*,*,億,オク,オク,1/2,*",
    "兆,名詞,数,*,*,*,*,兆,チョウ,チョー,1/2,C3",
    "京,名詞,数,*,*,*,*,京,ケイ,ケー,1/2,*",
    "垓,名詞,数,*,*,*,*,垓,ガイ,ガイ,1/2,*",
    "𥝱,名詞,数,*,*,*,*,𥝱,ジョ,ジョ,1/1,*",
    "穣,名詞,数,*,*,*,*,穣,ジョウ,ジョー,1/2,*",
    "溝,名詞,数,*,*,*,*,溝,コウ,コウ,1/2,*",
    "澗,名詞,数,*,*,*,*,澗,カン,カン,1/2,*",
    "正,名詞,数,*,*,*,*,正,セイ,セー,1/2,*",
    "載,名詞,数,*,*,*,*,載,サイ,サイ,1/2,*",
    "極,名詞,数,*,*,*,*,極,ゴク,ゴク,1/2,*",
    "恒河沙,名詞,数,*,*,*,*,恒河沙,ゴウガシャ,ゴウガシャ,1/4,*",
    "阿僧祇,名詞,数,*,*,*,*,阿僧祇,アソウギ,アソーギ,2/4,*",
    "那由他,名詞,数,*,*,*,*,那由他,ナユタ,ナユタ,1/3,*",
    "不可思議,名詞,数,*,*,*,*,不可思議,フカシギ,フカシギ,2/4,*",
    "無量大数,名詞,数,*,*,*,*,無量大数,ムリョウタイスウ,ムリョータイスー,6/7,*",
};

/* Rule 0: just 四 changes, so 四年 starts with ヨ. */
static const char* const reading_counters_0[] = {
    "年", "円", "年間", "年生", "年代", "年度", "年版", "年余", "年来", "えん",
};
/* Rule 1: 四人 starts with ヨ and 七人 with シチ. 一人 and 二人 are replaced later by whole words when no
   other numeral comes before them. */
static const char* const reading_counters_1[] = {
    "人",
    "人月",
    "人前",
    "人組",
};
/* Rule 2: 四時, 七時 and 九時 start with ヨ, シチ and ク. */
static const char* const reading_counters_2[] = {
    "時",
    "時間",
    "時限",
    "時半",
};
/* Rule 3 matters mostly for longer numbers, such as 十七日 with シチ and 十九日 with ク. A lone 七 or 九
   before these counters is replaced later by a whole word such as ナノカ. */
static const char* const reading_counters_3[] = {
    "日",
    "日間",
};
/* 月 is also in counter_list_b, but this rule comes first: 四月 gets シ, and 一月 keeps its reading
   instead of getting イッ. */
static const char* const reading_counters_4[] = {
    "月",
};
static const char* const reading_counters_8[] = {
    "トン", "ｔ", "タル", "テラ", "トライ",
};
/* Counters that shorten 一, 六, 八, 十 and 百, as in 六回 with ロッ. A text listed twice, such as 片, does
   no harm, since both places lead to the same rule. */
static const char* const counter_list_a[] = {
    "個",   "階",   "分",   "発",   "本",   "鉢",   "口",   "切れ", "箱",     "か月",   "か国",
    "か所", "か条", "か村", "か年", "カ月", "カ国", "カ寺", "カ所", "カ条",   "カ村",   "カ店",
    "カ年", "ケ月", "ケ国", "ケ所", "ケ条", "ケ村", "ケ年", "ヵ月", "ヵ国",   "ヵ所",   "ヵ条",
    "ヵ村", "ヵ年", "ヶ月", "ヶ国", "ヶ所", "ヶ条", "ヶ村", "ヶ年", "個月",   "個口",   "個国",
    "個条", "個年", "箇月", "箇国", "箇所", "箇条", "箇年", "かけ", "くだり", "けた",   "価",
    "課",   "画",   "回",   "回忌", "回生", "回戦", "回線", "回分", "海里",   "カイリ", "浬",
    "角",   "株",   "冠",   "巻",   "缶",   "貫",   "貫目", "間",   "基",     "期",     "期生",
    "機",   "気圧", "季",   "騎",   "客",   "脚",   "球",   "級",   "橋",     "局",     "曲",
    "極",   "重ね", "斤",   "金",   "句",   "区",   "躯",   "計",   "桁",     "ケタ",   "校",
    "港",   "項",   "組",   "件",   "軒",   "言",   "戸",   "湖",   "光年",   "石",     "ぴき",
    "ぺん", "波",   "派",   "敗",   "杯",   "拍",   "泊",   "版",   "犯",     "班",     "匹",
    "疋",   "筆",   "俵",   "票",   "品",   "分間", "分目", "片",   "片",     "篇",     "編",
    "辺",   "遍",   "歩",   "歩",   "報",   "方",   "方",   "法",   "本立て", "頭身",
};
/* Unlike counter_list_a, these leave 六 and 百 alone: 八歳 gets ハッ, 六歳 keeps its reading. The point is
   listed because it counts as a counter once reloaded. 月, 石 and 品 are caught by earlier rules, so
   their entries here have no effect. */
static const char* const counter_list_b[] = {
    "．",           "・",
    "才",           "頭",
    "着",           "足",
    "尺",           "坪",
    "通り",         "センチ",
    "シーシー",     "ＣＣ",
    "ｃｃ",         "ｃｍ",
    "サイクル",     "サンチーム",
    "シーズン",     "シート",
    "シリング",     "シンガポールドル",
    "スイスフラン", "スウェーデンクローネ",
    "スクレ",       "セット",
    "セント",       "ソル",
    "ゾーン",       "糎",
    "糎",           "竿",
    "差",           "差し",
    "歳",           "歳児",
    "作",           "冊",
    "刷",           "皿",
    "棹",           "艘",
    "子",           "視",
    "式",           "失",
    "室",           "射",
    "社",           "勺",
    "種",           "首",
    "周",           "周忌",
    "周年",         "州",
    "週",           "週間",
    "集",           "宿",
    "所",           "勝",
    "升",           "床",
    "章",           "色",
    "色",           "食",
    "親等",         "進",
    "進数",         "品",
    "すじ",         "そう",
    "そろい",       "筋",
    "数",           "寸",
    "世",           "隻",
    "席",           "石",
    "節",           "戦",
    "線",           "選",
    "銭",           "層",
    "相",           "揃",
    "たび",         "つかみ",
    "つがい",       "つぶ",
    "つまみ",       "つ折",
    "つ折り",       "とおり",
    "とき",         "ところ",
    "とせ",         "玉",
    "月",           "手",
    "束",           "続き",
    "体",           "対",
    "卓",           "樽",
    "反",           "丁",
    "丁目",         "鳥",
    "通",           "掴み",
    "艇",           "滴",
    "店",           "転",
    "点",           "斗",
    "棟",           "盗",
    "灯",           "等",
    "等席",         "等地",
    "等分",         "答",
    "得",           "噸",
    "粒",           "種類",
    "歳馬",         "世紀",
    "車種",
};
/* Here 六, 十 and 百 change but 一 and 八 do not: 六キロ gets ロッ, while 八キロ keeps its reading. */
static const char* const counter_list_c[] = {
    "キロ",         "カロリー",     "ｃａｌ",     "ｋｂ",         "ｋｇ",       "ｋｌ",
    "ｋｍ",         "ｋｔ",         "ｋｗ",       "ｋグラム",     "ｋバイト",   "ｋヘルツ",
    "ｋメートル",   "ｋリットル",   "ｋワット",   "カナダドル",   "カラット",   "ガロン",
    "キュリー",     "キロカロリー", "キログラム", "キロトン",     "キロバイト", "キロヘルツ",
    "キロメートル", "キロリットル", "キロワット", "キロワット時", "クラス",     "クローナ",
    "クローネ",     "グァラニ",     "ケース",     "コース",       "粁",
};
/* Just 十 changes before these, as in 十ページ with ジュッ. Some of them, such as 針 and 柱, also have a
   voicing rule that works independently of this one. */
static const char* const counter_list_d[] = {
    "房",
    "柱",
    "％",
    "ポンド",
    "ｐａ",
    "ｐｐｍ",
    "パーセント",
    "パーミル",
    "パスカル",
    "パック",
    "パット",
    "ピーピーエム",
    "ピコ",
    "ページ",
    "頁",
    "ペア",
    "ペセタ",
    "ペソ",
    "ペニー",
    "ペニヒ",
    "ペンス",
    "ポイント",
    "振り",
    "針",
    "袋",
    "張り",
    "平米",
    "平方キロ",
    "平方キロメートル",
    "平方センチメートル",
    "平方メートル",
    "品目",
};
static const NJDDigitReading readings_0[] = {
    {"四", "ヨ", 0, 1},
};
static const NJDDigitReading readings_1[] = {
    {"四", "ヨ", 0, 1},
    {"七", "シチ", 1, 2},
};
static const NJDDigitReading readings_2[] = {
    {"四", "ヨ", 0, 1},
    {"七", "シチ", 1, 2},
    {"九", "ク", 0, 1},
};
static const NJDDigitReading readings_3[] = {
    {"七", "シチ", 1, 2},
    {"九", "ク", 0, 1},
};
/* The sole reading list that turns 四 into シ; the others that name it use ヨ. */
static const NJDDigitReading readings_4[] = {
    {"四", "シ", 0, 1},
    {"七", "シチ", 1, 2},
    {"九", "ク", 0, 1},
};
/* These forms end in ッ, which counts as a mora, so イッ has two. Each list from here on names just
   the numerals that change; one left out keeps its reading. */
static const NJDDigitReading readings_5[] = {
    {"一", "イッ", 1, 2},   {"六", "ロッ", 1, 2},   {"八", "ハッ", 1, 2},
    {"十", "ジュッ", 1, 2}, {"百", "ヒャッ", 1, 2},
};
static const NJDDigitReading readings_6[] = {
    {"一", "イッ", 1, 2},
    {"八", "ハッ", 1, 2},
    {"十", "ジュッ", 1, 2},
};
static const NJDDigitReading readings_7[] = {
    {"六", "ロッ", 1, 2},
    {"十", "ジュッ", 1, 2},
    {"百", "ヒャッ", 1, 2},
};
static const NJDDigitReading readings_8[] = {
    {"一", "イッ", 1, 2},
    {"十", "ジュッ", 1, 2},
};
static const NJDDigitReading readings_9[] = {
    {"十", "ジュッ", 1, 2},
};
/* Yields the pointer and the element count, two initialisers at once. It needs a real array: with
   a pointer, sizeof would give a wrong count. */
#define LIST(a) a, sizeof(a) / sizeof(a[0])
/* A rule's number is its position here. The specific lists have to stay before the broad ones,
   because a counter in two lists takes the first: 月 is in rules 4 and 6 and gets rule 4. */
const NJDDigitCounterReadingRule njd_digit_counter_reading_rules[] = {
    {LIST(reading_counters_0), LIST(readings_0)}, {LIST(reading_counters_1), LIST(readings_1)},
    {LIST(reading_counters_2), LIST(readings_2)}, {LIST(reading_counters_3), LIST(readings_3)},
    {LIST(reading_counters_4), LIST(readings_4)}, {LIST(counter_list_a), LIST(readings_5)},
    {LIST(counter_list_b), LIST(readings_6)},     {LIST(counter_list_c), LIST(readings_7)},
    {LIST(reading_counters_8), LIST(readings_8)}, {LIST(counter_list_d), LIST(readings_9)},
};
const size_t njd_digit_counter_reading_rules_size =
    sizeof(njd_digit_counter_reading_rules) / sizeof(njd_digit_counter_reading_rules[0]);

static const char* const voicing_counters_0[] = {
    "分", "版",   "敗",   "発", "拍", "鉢", "波", "派", "泊", "犯", "班",
    "品", "分間", "分目", "片", "篇", "編", "辺", "遍", "歩", "報", "方",
};
/* Kind 2 turns ハ into パ, so 三分 gets プン. 二, 五, 七 and 九 are missing and leave フン as it is. */
static const NJDDigitVoicing voicings_0[] = {
    {"一", 2}, {"三", 2}, {"四", 2}, {"六", 2}, {"八", 2},
    {"十", 2}, {"百", 2}, {"千", 2}, {"万", 2}, {"何", 2},
};
static const char* const voicing_counters_1[] = {
    "本", "匹", "疋", "票", "俵", "箱", "本立て", "杯", "針", "柱",
};
/* Mixes both kinds: 一本 gets ポン, 三本 and 何本 get ボン. 四 is missing here, unlike in voicings_0, so 四本
   keeps ホン. */
static const NJDDigitVoicing voicings_1[] = {
    {"一", 2}, {"三", 1}, {"六", 2}, {"八", 2}, {"十", 2},
    {"百", 2}, {"千", 1}, {"万", 1}, {"何", 1},
};
static const char* const voicing_counters_2[] = {
    "軒", "石", "足", "尺", "かけ", "重ね", "件", "勺",
};
/* Voicing after 三, 千 and 万, as in 三軒 with ゲン. */
static const NJDDigitVoicing voicings_2[] = {
    {"三", 1},
    {"千", 1},
    {"万", 1},
};
static const char* const voicing_counters_3[] = {
    "階",
};
/* Kept apart from voicings_2 because 千 and 万 do not voice 階; 三階 gets ガイ. */
static const NJDDigitVoicing voicings_3[] = {
    {"三", 1},
};
/* Numbered and searched like the reading rules, but independently of them. The four lists share no
   counter at present, so their order has no effect until one is added to two lists. */
const NJDDigitCounterVoicingRule njd_digit_counter_voicing_rules[] = {
    {LIST(voicing_counters_0), LIST(voicings_0)},
    {LIST(voicing_counters_1), LIST(voicings_1)},
    {LIST(voicing_counters_2), LIST(voicings_2)},
    {LIST(voicing_counters_3), LIST(voicings_3)},
};
const size_t njd_digit_counter_voicing_rules_size =
    sizeof(njd_digit_counter_voicing_rules) / sizeof(njd_digit_counter_voicing_rules[0]);

#undef LIST

/* Keys are katakana, as they are matched against pron. A pron that already starts with a voiced
   kana matches no key and stays unchanged, so voicing it twice does no harm. */
const NJDDigitKanaPair njd_digit_voiced_kana[] = {
    {"カ", "ガ"}, {"キ", "ギ"}, {"ク", "グ"}, {"ケ", "ゲ"}, {"コ", "ゴ"},
    {"サ", "ザ"}, {"シ", "ジ"}, {"ス", "ズ"}, {"セ", "ゼ"}, {"ソ", "ゾ"},
    {"タ", "ダ"}, {"チ", "ヂ"}, {"ツ", "ヅ"}, {"テ", "デ"}, {"ト", "ド"},
    {"ハ", "バ"}, {"ヒ", "ビ"}, {"フ", "ブ"}, {"ヘ", "ベ"}, {"ホ", "ボ"},
};
const size_t njd_digit_voiced_kana_size =
    sizeof(njd_digit_voiced_kana) / sizeof(njd_digit_voiced_kana[0]);

/* Has just the ハ row, so kind 2 leaves a pron that starts with another kana alone. That is why 六千
   keeps セン although 六 asks for kind 2. */
const NJDDigitKanaPair njd_digit_half_voiced_kana[] = {
    {"ハ", "パ"}, {"ヒ", "ピ"}, {"フ", "プ"}, {"ヘ", "ペ"}, {"ホ", "ポ"},
};
const size_t njd_digit_half_voiced_kana_size =
    sizeof(njd_digit_half_voiced_kana) / sizeof(njd_digit_half_voiced_kana[0]);

/* Counters that take ヒト and フタ for 一 and 二. Text and reading must both match, so a text with two
   readings has two entries, such as 夜 with ヤ and ヨ or 重ね with カサネ and ガサネ. */
const NJDDigitKanaPair njd_digit_native_counter_list[] = {
    {"棟", "ムネ"},       {"かけ", "カケ"},     {"くだり", "クダリ"},     {"けた", "ケタ"},
    {"すじ", "スジ"},     {"そろい", "ソロイ"}, {"たび", "タビ"},         {"つかみ", "ツカミ"},
    {"つがい", "ツガイ"}, {"つまみ", "ツマミ"}, {"とおり", "トオリ"},     {"ところ", "トコロ"},
    {"とせ", "トセ"},     {"まわり", "マワリ"}, {"シーズン", "シーズン"}, {"セット", "セット"},
    {"握り", "ニギリ"},   {"回り", "マワリ"},   {"株", "カブ"},           {"竿", "サオ"},
    {"筋", "スジ"},       {"桁", "ケタ"},       {"ケタ", "ケタ"},         {"月", "ツキ"},
    {"言", "コト"},       {"口", "クチ"},       {"差し", "サシ"},         {"皿", "サラ"},
    {"山", "ヤマ"},       {"勺", "シャク"},     {"尺", "シャク"},         {"重ね", "カサネ"},
    {"振り", "フリ"},     {"針", "ハリ"},       {"切れ", "キレ"},         {"束", "タバ"},
    {"続き", "ツヅキ"},   {"揃", "ソロイ"},     {"袋", "フクロ"},         {"柱", "ハシラ"},
    {"張り", "ハリ"},     {"通り", "トオリ"},   {"掴み", "ツカミ"},       {"坪", "ツボ"},
    {"箱", "ハコ"},       {"鉢", "ハチ"},       {"晩", "バン"},           {"品", "シナ"},
    {"瓶", "ビン"},       {"分け", "ワケ"},     {"幕", "マク"},           {"夜", "ヤ"},
    {"夜", "ヨ"},         {"粒", "ツブ"},       {"枠", "ワク"},           {"棹", "サオ"},
    {"つ折", "ツオリ"},   {"つ折り", "ツオリ"}, {"粒", "ツブ"},           {"つぶ", "ツブ"},
    {"とき", "トキ"},     {"重ね", "ガサネ"},
};
const size_t njd_digit_native_counter_list_size =
    sizeof(njd_digit_native_counter_list) / sizeof(njd_digit_native_counter_list[0]);

/* Indexed by the place within a group of four digits, with 1 for 十 and 3 for 千. Place 0 has no
   unit, and read_digits_as_number does not look it up. */
const char* const njd_digit_small_unit_features[4] = {
    NULL,
    "十,名詞,数,*,*,*,*,十,ジュウ,ジュー,1/2,*",
    "百,名詞,数,*,*,*,*,百,ヒャク,ヒャク,2/2,*",
    "千,名詞,数,*,*,*,*,千,セン,セン,1/2,*",
};

/* The tag 助数詞 in place of 数 makes the point a counter, so read_counters also handles the pair of a
   numeral and the point. */
const char njd_digit_decimal_point_feature[] = "．,名詞,接尾,助数詞,*,*,*,．,テン,テン,0/2,*,-1";

/* Words that a unit can follow within one phrase. Besides the digits these are 何, 幾 and 数, as in
   何百 or 数十; zero is missing, so it is not joined to a unit. */
const char* const njd_digit_numeral_words[] = {
    "一", "二", "三", "四", "五", "六", "七", "八", "九", "何", "幾", "数",
};
const size_t njd_digit_numeral_words_size =
    sizeof(njd_digit_numeral_words) / sizeof(njd_digit_numeral_words[0]);

/* Covers both the small units and the large ones. A unit after another unit, as in 十万, is in
   neither pairing of read_units, so that pass leaves the chain flag between them alone. */
const char* const njd_digit_unit_words[] = {
    "十", "百", "千", "万", "億", "兆",     "京",     "垓",     "𥝱",       "穣",
    "溝", "澗", "正", "載", "極", "恒河沙", "阿僧祇", "那由他", "不可思議", "無量大数",
};
const size_t njd_digit_unit_words_size =
    sizeof(njd_digit_unit_words) / sizeof(njd_digit_unit_words[0]);

/* Pairs with njd_digit_unit_voicing: 六百 needs ロッ from here and ピャク from there. 三 appears just in
   the other table, since its own reading stays. */
const NJDDigitReading njd_digit_before_hundred[] = {
    {"六", "ロッ", 0, 2},
    {"八", "ハッ", 0, 2},
};
const size_t njd_digit_before_hundred_size =
    sizeof(njd_digit_before_hundred) / sizeof(njd_digit_before_hundred[0]);

/* Used before both 千 and 兆, so 一兆 gets イッ and 十兆 gets ジュッ. 六 is missing and keeps its reading. */
const NJDDigitReading njd_digit_before_thousand[] = {
    {"一", "イッ", 0, 2},
    {"八", "ハッ", 0, 2},
    {"十", "ジュッ", 1, 2},
};
const size_t njd_digit_before_thousand_size =
    sizeof(njd_digit_before_thousand) / sizeof(njd_digit_before_thousand[0]);

/* Shared by 百 and 千: 三 voices both, giving ビャク and ゼン. The half-voicing after 六 and 八 affects 百
   alone, since no half-voiced form exists for セ. */
const NJDDigitVoicing njd_digit_unit_voicing[] = {
    {"三", 1},
    {"六", 2},
    {"八", 2},
    {"何", 1},
};
const size_t njd_digit_unit_voicing_size =
    sizeof(njd_digit_unit_voicing) / sizeof(njd_digit_unit_voicing[0]);

/* From 三 on there is no entry, so numeral and counter stay separate words with the readings the
   counter rules gave them. */
const NJDDigitFeature njd_digit_people_features[] = {
    {"一", "一人,名詞,副詞可能,*,*,*,*,一人,ヒトリ,ヒトリ,2/3,*"},
    {"二", "二人,名詞,副詞可能,*,*,*,*,二人,フタリ,フタリ,3/3,*"},
};
const size_t njd_digit_people_features_size =
    sizeof(njd_digit_people_features) / sizeof(njd_digit_people_features[0]);

/* Whole words for the first ten days. They are not tagged 数, so once loaded they no longer count
   as numerals in later tests. 一 has the reading for a length of time here; the date has its own
   entry below. */
const NJDDigitFeature njd_digit_day_features[] = {
    {"一", "一日,名詞,副詞可能,*,*,*,*,一日,イチニチ,イチニチ,4/4,*"},
    {"二", "二日,名詞,副詞可能,*,*,*,*,二日,フツカ,フツカ,0/3,*"},
    {"三", "三日,名詞,副詞可能,*,*,*,*,三日,ミッカ,ミッカ,0/3,*"},
    {"四", "四日,名詞,副詞可能,*,*,*,*,四日,ヨッカ,ヨッカ,0/3,*"},
    {"五", "五日,名詞,副詞可能,*,*,*,*,五日,イツカ,イツカ,0/3,*"},
    {"六", "六日,名詞,副詞可能,*,*,*,*,六日,ムイカ,ムイカ,0/3,*"},
    {"七", "七日,名詞,副詞可能,*,*,*,*,七日,ナノカ,ナノカ,0/3,*"},
    {"八", "八日,名詞,副詞可能,*,*,*,*,八日,ヨウカ,ヨーカ,0/3,*"},
    {"九", "九日,名詞,副詞可能,*,*,*,*,九日,ココノカ,ココノカ,0/4,*"},
    {"十", "十日,名詞,副詞可能,*,*,*,*,十日,トウカ,トーカ,0/3,*"},
};
const size_t njd_digit_day_features_size =
    sizeof(njd_digit_day_features) / sizeof(njd_digit_day_features[0]);

const char njd_digit_first_of_month_feature[] =
    "一日,名詞,副詞可能,*,*,*,*,一日,ツイタチ,ツイタチ,4/4,*";

/* The 日間 forms need entries of their own because the accent moves: 二日 has 0/3, while 二日間 has 3/5,
   with カン adding two morae. */
const NJDDigitFeature njd_digit_day_span_features[] = {
    {"一", "一日間,名詞,副詞可能,*,*,*,*,一日間,イチニチカン,イチニチカン,4/6,*"},
    {"二", "二日間,名詞,副詞可能,*,*,*,*,二日,フツカカン,フツカカン,3/5,*"},
    {"三", "三日間,名詞,副詞可能,*,*,*,*,三日,ミッカカン,ミッカカン,3/5,*"},
    {"四", "四日間,名詞,副詞可能,*,*,*,*,四日,ヨッカカン,ヨッカカン,3/5,*"},
    {"五", "五日間,名詞,副詞可能,*,*,*,*,五日,イツカカン,イツカカン,3/5,*"},
    {"六", "六日間,名詞,副詞可能,*,*,*,*,六日,ムイカカン,ムイカカン,3/5,*"},
    {"七", "七日間,名詞,副詞可能,*,*,*,*,七日,ナノカカン,ナノカカン,3/5,*"},
    {"八", "八日間,名詞,副詞可能,*,*,*,*,八日,ヨウカカン,ヨーカカン,3/5,*"},
    {"九", "九日間,名詞,副詞可能,*,*,*,*,九日,ココノカカン,ココノカカン,4/6,*"},
    {"十", "十日間,名詞,副詞可能,*,*,*,*,十日,トウカカン,トーカカン,3/5,*"},
};
const size_t njd_digit_day_span_features_size =
    sizeof(njd_digit_day_span_features) / sizeof(njd_digit_day_span_features[0]);

/* The entries from here on replace several nodes: the first takes the whole word and the others
   fall silent. 二十日 becomes ハツカ, which could not be put together from the readings of its parts. */
const char njd_digit_twenty_days_feature[] =
    "二十日,名詞,副詞可能,*,*,*,*,二十日,ハツカ,ハツカ,0/3,*";
const char njd_digit_twenty_day_span_feature[] =
    "二十日間,名詞,副詞可能,*,*,*,*,二十日間,ハツカカン,ハツカカン,3/5,*";
const char njd_digit_fourteen_days_feature[] =
    "十四日,名詞,副詞可能,*,*,*,*,十四日,ジュウヨッカ,ジューヨッカ,1/5,*";
const char njd_digit_fourteen_day_span_feature[] =
    "十四日間,名詞,副詞可能,*,*,*,*,十四日間,ジュウヨッカカン,ジューヨッカカン,5/7,*";
/* Used just for 二十四日 and 二十四日間, followed by one of the two entries below; 二十 before other counters
   keeps its separate nodes. */
const char njd_digit_twenty_feature[] = "二十,名詞,副詞可能,*,*,*,*,二十,ニジュウ,ニジュー,1/3,*";
/* Has one more field after the chain rule than the entry for 四日 in njd_digit_day_features, so the
   two texts are not interchangeable. */
const char njd_digit_four_days_feature[] = "四日,名詞,副詞可能,*,*,*,*,四日,ヨッカ,ヨッカ,0/3,*,0";
const char njd_digit_four_day_span_feature[] =
    "四日間,名詞,副詞可能,*,*,*,*,四日間,ヨッカカン,ヨッカカン,3/5,*,0";
