#include "engine/talk/user_dict/dict_json.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "debug_text.h"
#include "engine/talk/user_dict/part_of_speech.h"
#include "engine/talk/user_dict/user_dict_error.h"
#include "json/record.h"
#include "json/writer.h"

namespace quorlith {
namespace {

constexpr std::int32_t kDefaultContextId = 1348;
constexpr std::string_view kExpectPriority = "a integer between 0 and 10 (inclusive)";
constexpr std::string_view kExpectI32 = "i32";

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

bool read_i32(json::Reader& r, std::int32_t* out) {
  json::Number n;
  if (!r.read_number(&n, kExpectI32)) return false;
  switch (n.kind()) {
    case json::Number::Kind::Unsigned:
      if (n.as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return json::fail_invalid_value(r, n.unexpected(), kExpectI32);
      }
      *out = static_cast<std::int32_t>(n.as_unsigned());
      return true;
    case json::Number::Kind::Signed:
      if (n.as_signed() < std::numeric_limits<std::int32_t>::min()) {
        return json::fail_invalid_value(r, n.unexpected(), kExpectI32);
      }
      *out = static_cast<std::int32_t>(n.as_signed());
      return true;
    case json::Number::Kind::Float:
      break;
  }
  return json::fail_invalid_type(r, n.unexpected(), kExpectI32);
}

bool read_priority(json::Reader& r, std::uint64_t* out) {
  if (!json::read_u64(r, out, kExpectPriority)) return false;
  if (*out > UserDictWordPriority::kMax) {
    return json::fail_invalid_value(r, json::Number::from_unsigned(*out).unexpected(),
                                    kExpectPriority);
  }
  return true;
}

bool read_stored_word(json::Reader& r, StoredWord* w) {
  return json::read_record(r, kWordShape, [&](std::size_t field) {
    switch (field) {
      case kSurface:
        return r.read_string(&w->surface);
      case kPriority:
        return read_priority(r, &w->priority);
      case kContextId:
        return read_i32(r, &w->context_id);
      case kPartOfSpeech:
        return r.read_string(&w->part_of_speech);
      case kDetail1:
        return r.read_string(&w->detail_1);
      case kDetail2:
        return r.read_string(&w->detail_2);
      case kDetail3:
        return r.read_string(&w->detail_3);
      case kInflectionalType:
        return r.read_string(&w->inflectional_type);
      case kInflectionalForm:
        return r.read_string(&w->inflectional_form);
      case kStem:
        return r.read_string(&w->stem);
      case kYomi:
        return r.read_string(&w->yomi);
      case kPronunciation:
        return r.read_string(&w->pronunciation);
      case kAccentType:
        return json::read_u64(r, &w->accent_type);
      case kMoraCount:
        return json::read_optional(r, &w->mora_count,
                                   [&](std::uint64_t* v) { return json::read_u64(r, v); });
      case kAccentAssociativeRule:
        return r.read_string(&w->accent_associative_rule);
      default:
        return r.skip_value();
    }
  });
}

// The checks of a complete stored word, in file-format order; the first failure is
// the message of a JSON fault.
std::optional<std::string> to_word(StoredWord stored, std::optional<UserDictWord>* out) {
  if (stored.inflectional_type != "*") return "`inflectional_type` must be \"*\"";
  if (stored.inflectional_form != "*") return "`inflectional_form` must be \"*\"";
  if (stored.stem != "*") return "`stem` must be \"*\"";
  if (stored.yomi != stored.pronunciation) return "`yomi` must equal to `pronunciation`";
  if (stored.accent_associative_rule != "*") return "`accent_associative_rule` must be \"*\"";
  std::optional<UserDictWordType> type = find_word_type(
      stored.part_of_speech, stored.detail_1, stored.detail_2, stored.detail_3, stored.context_id);
  if (!type) return "could not determine `word_type`";
  // Cannot fail: the priority was read within 0 to 10.
  const UserDictWordPriority priority = UserDictWordPriority::of(stored.priority).value();
  Result<UserDictWord> word = new_user_dict_word(stored.surface, std::move(stored.pronunciation),
                                                 stored.accent_type, *type, priority);
  if (!word) return word.error().message();
  if (stored.mora_count && *stored.mora_count != word->mora_count) {
    return "wrong value for `mora_count`";
  }
  out->emplace(std::move(word).value());
  return std::nullopt;
}

bool read_words(json::Reader& r, UserDictWordMap* words) {
  if (!r.begin_object("a map")) return false;
  std::string key;
  for (;;) {
    bool has = false;
    if (!r.next_key(&key, &has)) return false;
    if (!has) break;
    std::optional<Uuid> id = Uuid::parse(key);
    if (!id) return json::fail_invalid_value(r, "string " + debug_quote(key), "a UUID string");
    if (!r.colon()) return false;
    StoredWord stored;
    if (!read_stored_word(r, &stored)) return false;
    std::optional<UserDictWord> word;
    if (std::optional<std::string> fault = to_word(std::move(stored), &word)) {
      return r.fail(std::move(*fault));
    }
    words->insert_or_assign(*id, std::move(*word));
  }
  return r.end_object() && r.end();
}

}  // namespace

std::string serialize_user_dict_words(const UserDictWordMap& words) {
  json::Writer w;
  w.begin_object();
  for (const auto& [id, word] : words) {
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
    w.string(word.pronunciation);
    w.key("pronunciation");
    w.string(word.pronunciation);
    w.key("accent_type");
    w.u64(word.accent_type);
    w.key("mora_count");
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
  UserDictWordMap words;
  if (!read_words(r, &words)) return Error(errors::LoadUserDict{make_cause(r.fault().text())});
  return words;
}

}  // namespace quorlith
