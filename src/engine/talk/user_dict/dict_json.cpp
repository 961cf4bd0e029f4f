/*
 * Reads and writes the user dictionary as a JSON object that maps UUID strings to words. Reading
 * takes two steps per word: the fields are first collected into a StoredWord in whatever order
 * they come, then to_word checks them against each other and builds the UserDictWord. Writing goes
 * the other way and expands the word type into its table row. Columns that the word itself does
 * not keep are written as constants, and reading insists on those same constants, so nothing is
 * lost in a round trip.
 */
#include "engine/talk/user_dict/dict_json.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "base/debug_text.h"
#include "engine/talk/user_dict/part_of_speech.h"
#include "engine/talk/user_dict/user_dict_error.h"
#include "json/record.h"
#include "json/writer.h"

namespace quorlith {
namespace {

// Used when a word has no context_id; find_word_type then searches with this value.
constexpr std::int32_t kDefaultContextId = 1348;
constexpr std::string_view kExpectPriority = "a integer between 0 and 10 (inclusive)";
constexpr std::string_view kExpectI32 = "i32";

// Positions in kFields: read_stored_word switches on them, so both lists must keep the same order.
// For example, 2 is context_id in both.
enum FieldIndex : std::size_t {
  kSurface,
  kPriority,
  kContextId,
  kPartOfSpeech,
  kDetail1,
  kDetail2,
  kDetail3,
  kInflectionalType,
  kInflectionalForm,
  kStem,
  kYomi,
  kPronunciation,
  kAccentType,
  kMoraCount,
  kAccentAssociativeRule,
};

// A missing optional field leaves the initial value in StoredWord: the default context id, or no
// mora count.
constexpr json::Field kFields[] = {
    {"surface"},
    {"priority"},
    {"context_id", json::Presence::Optional},
    {"part_of_speech"},
    {"part_of_speech_detail_1"},
    {"part_of_speech_detail_2"},
    {"part_of_speech_detail_3"},
    {"inflectional_type"},
    {"inflectional_form"},
    {"stem"},
    {"yomi"},
    {"pronunciation"},
    {"accent_type"},
    {"mora_count", json::Presence::Optional},
    {"accent_associative_rule"},
};
// The count in the text is a literal and has to follow the length of kFields.
constexpr json::RecordShape kWordShape{"struct UserDictWord",
                                       "struct UserDictWord with 15 elements", kFields};

// A word as the file gives it, before its checks.
struct StoredWord {
  std::string surface;
  std::uint64_t priority = 0;
  std::int32_t context_id = kDefaultContextId;
  std::string part_of_speech, detail_1, detail_2, detail_3;
  std::string inflectional_type, inflectional_form, stem;
  std::string yomi, pronunciation;
  std::uint64_t accent_type = 0;
  std::optional<std::uint64_t> mora_count;
  std::string accent_associative_rule;
};

// Sorts failures by cause: a whole number outside the range, such as 2147483648, is an invalid
// value, while a Float such as 1.5 is an invalid type. Each branch tests one bound, relying on
// Number to report positive values as Unsigned.
CauseOr<std::int32_t> read_i32(json::Reader& r) {
  QL_TRY_ASSIGN(const json::Number n, r.read_number(kExpectI32));
  switch (n.kind()) {
    case json::Number::Kind::Unsigned:
      if (n.as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return json::fail_invalid_value(r, n.unexpected(), kExpectI32);
      }
      return static_cast<std::int32_t>(n.as_unsigned());
    case json::Number::Kind::Signed:
      if (n.as_signed() < std::numeric_limits<std::int32_t>::min()) {
        return json::fail_invalid_value(r, n.unexpected(), kExpectI32);
      }
      return static_cast<std::int32_t>(n.as_signed());
    case json::Number::Kind::Float:
      break;
  }
  return json::fail_invalid_type(r, n.unexpected(), kExpectI32);
}

CauseOr<std::uint64_t> read_priority(json::Reader& r) {
  QL_TRY_ASSIGN(const std::uint64_t priority, json::read_u64(r, kExpectPriority));
  // Refusing 11 here reports the fault at the field itself and lets to_word take the value of
  // UserDictWordPriority::of without a test.
  if (priority > UserDictWordPriority::kMax) {
    return json::fail_invalid_value(r, json::Number::from_unsigned(priority).unexpected(),
                                    kExpectPriority);
  }
  return priority;
}

// Fills the fields as they arrive and leaves rules that span several fields to to_word, because a
// field's partner may not have been read yet.
CauseOr<StoredWord> read_stored_word(json::Reader& r) {
  StoredWord w;
  QL_TRY(json::read_record(r, kWordShape, [&](std::size_t field) -> CauseOr<void> {
    switch (field) {
      case kSurface:
        return json::store(w.surface, r.read_string());
      case kPriority:
        return json::store(w.priority, read_priority(r));
      case kContextId:
        return json::store(w.context_id, read_i32(r));
      case kPartOfSpeech:
        return json::store(w.part_of_speech, r.read_string());
      case kDetail1:
        return json::store(w.detail_1, r.read_string());
      case kDetail2:
        return json::store(w.detail_2, r.read_string());
      case kDetail3:
        return json::store(w.detail_3, r.read_string());
      case kInflectionalType:
        return json::store(w.inflectional_type, r.read_string());
      case kInflectionalForm:
        return json::store(w.inflectional_form, r.read_string());
      case kStem:
        return json::store(w.stem, r.read_string());
      case kYomi:
        return json::store(w.yomi, r.read_string());
      case kPronunciation:
        return json::store(w.pronunciation, r.read_string());
      case kAccentType:
        return json::store(w.accent_type, json::read_u64(r));
      case kMoraCount:
        // An explicit optional: the stored count stays empty if the value is absent, which to_word
        // accepts.
        return json::store(w.mora_count, json::read_optional(r, [&] { return json::read_u64(r); }));
      case kAccentAssociativeRule:
        return json::store(w.accent_associative_rule, r.read_string());
      // Any other field's value must still be consumed, or the reader would not stand at the next
      // key.
      default:
        return r.skip_value();
    }
  }));
  return w;
}

// The checks of a complete stored word, in file-format order; the first failure is a
// fault where the word's reading ended.
CauseOr<UserDictWord> to_word(const json::Reader& r, StoredWord stored) {
  // UserDictWord has no place for these columns and the writer emits "*" for them, so another
  // value would vanish at the next save.
  if (stored.inflectional_type != "*") return r.fail("`inflectional_type` must be \"*\"");
  if (stored.inflectional_form != "*") return r.fail("`inflectional_form` must be \"*\"");
  if (stored.stem != "*") return r.fail("`stem` must be \"*\"");
  // Just the pronunciation is kept, and the writer puts it under both keys.
  if (stored.yomi != stored.pronunciation) return r.fail("`yomi` must equal to `pronunciation`");
  if (stored.accent_associative_rule != "*") {
    return r.fail("`accent_associative_rule` must be \"*\"");
  }
  // The type is found from the four part-of-speech texts and the context id together; a
  // combination without a match is refused.
  std::optional<UserDictWordType> type = find_word_type(
      stored.part_of_speech, stored.detail_1, stored.detail_2, stored.detail_3, stored.context_id);
  if (!type) return r.fail("could not determine `word_type`");
  // Cannot fail: the priority was read within 0 to 10.
  const UserDictWordPriority priority = UserDictWordPriority::of(stored.priority).value();
  // Moves the pronunciation out, so stored.pronunciation must not be read after this call.
  Result<UserDictWord> word = new_user_dict_word(stored.surface, std::move(stored.pronunciation),
                                                 stored.accent_type, *type, priority);
  if (!word) return r.fail(word.error().message());
  // The count in the new word is the one that stands; the stored one is merely compared. A file
  // saying 3 for a word of 4 moras fails, and a file without the field passes.
  if (stored.mora_count && *stored.mora_count != word->mora_count) {
    return r.fail("wrong value for `mora_count`");
  }
  return std::move(word).value();
}

// Reads key, colon and value in turn, and checks each word before going on to the next. The first
// failure ends the whole read, so a caller gets either the complete map or an error, not a part of
// the words.
CauseOr<UserDictWordMap> read_words(json::Reader& r) {
  UserDictWordMap words;
  QL_TRY(r.begin_object("a map"));
  for (;;) {
    QL_TRY_ASSIGN(const std::optional<std::string_view> key, r.next_key());
    if (!key) break;
    // The key is a view given out by the reader, so it is turned into a Uuid before the reader
    // moves on.
    std::optional<Uuid> id = Uuid::parse(*key);
    if (!id) return json::fail_invalid_value(r, "string " + debug_quote(*key), "a UUID string");
    QL_TRY(r.colon());
    QL_TRY_ASSIGN(StoredWord stored, read_stored_word(r));
    QL_TRY_ASSIGN(UserDictWord word, to_word(r, std::move(stored)));
    // If an id occurs twice, the later word replaces the earlier one, though the earlier one still
    // had to pass its checks.
    words.insert_or_assign(*id, std::move(word));
  }
  QL_TRY(r.end_object());
  QL_TRY(r.end());
  return words;
}

}  // namespace

// Writes the words in the map's own iteration order and the fields in the order of kFields. A
// field added to the format needs a line here as well as an entry there.
std::string serialize_user_dict_words(const UserDictWordMap& words) {
  json::Writer w;
  w.begin_object();
  for (const auto& [id, word] : words) {
    // A word stores just its type, so the part-of-speech columns and the context id are taken from
    // the type's row. Reading finds the type again from those same five values.
    const PartOfSpeechDetail& row = find_part_of_speech_detail(word.word_type);
    w.key(id.to_string());
    w.begin_object();
    w.key("surface");
    w.string(word.surface);
    w.key("priority");
    w.u64(word.priority.value());
    w.key("context_id");
    w.i64(row.context_id);
    w.key("part_of_speech");
    w.string(row.part_of_speech);
    w.key("part_of_speech_detail_1");
    w.string(row.part_of_speech_detail_1);
    w.key("part_of_speech_detail_2");
    w.string(row.part_of_speech_detail_2);
    w.key("part_of_speech_detail_3");
    w.string(row.part_of_speech_detail_3);
    w.key("inflectional_type");
    w.string("*");
    w.key("inflectional_form");
    w.string("*");
    w.key("stem");
    w.string("*");
    w.key("yomi");
    // The same text goes under both keys, as to_word demands that they be equal.
    w.string(word.pronunciation);
    w.key("pronunciation");
    w.string(word.pronunciation);
    w.key("accent_type");
    w.u64(word.accent_type);
    w.key("mora_count");
    // Written even though it is optional on reading, where it is compared with the count of the
    // rebuilt word.
    w.u64(word.mora_count);
    w.key("accent_associative_rule");
    w.string("*");
    w.end_object();
  }
  w.end_object();
  return std::move(w).take();
}

Result<UserDictWordMap> deserialize_user_dict(std::string_view text) {
  json::Reader r(text);
  CauseOr<UserDictWordMap> words = read_words(r);
  // Carries over only the message of the read error, as a new cause inside LoadUserDict.
  if (!words) return Error(errors::LoadUserDict{make_cause(words.error()->message())});
  return std::move(words).value();
}

}  // namespace quorlith
