/*
 * Parses the JSON manifest of a voice model into a Manifest and renders manifests as debug text.
 * manifest_from_json runs two passes: read_top_level walks the text, keeps the values the schema
 * needs and settles the format version, then read_schema builds the record from those values
 * without going back to the text. The small readers in between each turn one JSON value into a
 * typed piece or a message. Because the first fault met is the one returned, the order of the
 * checks decides which message a caller sees.
 */
#include "core/manifest.h"

#include <limits>
#include <unordered_map>
#include <utility>

#include "base/debug_text.h"
#include "json/reader.h"
#include "json/value.h"

namespace quorlith {
namespace {

using json::Value;

constexpr std::string_view kFormatVersionKey = "qlm_format_version";
constexpr std::string_view kExpectU64 = "u64";
constexpr std::string_view kExpectU32 = "u32";
constexpr std::string_view kStyleMapKey = "style_id_to_inner_voice_id";

// Top-level entries in first-occurrence order, a repeated key taking the later value.
class OrderedEntries {
 public:
  void put(std::string key, Value value) {
    // The index takes its own copy of the key, as the key itself is moved into the list next. With
    // the keys id, talk, id as input, the list ends as id (second value), talk: the position of
    // the first and the value of the last.
    auto [it, inserted] = index_.try_emplace(key, entries_.size());
    if (inserted) {
      entries_.emplace_back(std::move(key), std::move(value));
    } else {
      entries_[it->second].second = std::move(value);
    }
  }
  const json::Members& entries() const { return entries_; }

 private:
  json::Members entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

std::string invalid_type(const Value& found, std::string_view expected) {
  return "invalid type: " + found.unexpected() + ", expected " + std::string(expected);
}
std::string invalid_value(const Value& found, std::string_view expected) {
  return "invalid value: " + found.unexpected() + ", expected " + std::string(expected);
}

// The format version; a fault is a message without position.
CauseOr<ManifestFormatVersion> format_version(const Value& v) {
  if (v.kind != Value::Kind::Number) return make_cause(invalid_type(v, kExpectU64));
  switch (v.number.kind()) {
    case json::Number::Kind::Signed:
      return make_cause(invalid_value(v, kExpectU64));
    case json::Number::Kind::Float:
      return make_cause(invalid_type(v, kExpectU64));
    case json::Number::Kind::Unsigned:
      break;
  }
  // Signed and float numbers were turned away above, so the number can be read as unsigned here. 1
  // gives V1, 2 gives V2, and 0 or 3 ends in the message below with the number in it.
  std::uint64_t n = v.number.as_unsigned();
  if (n == 1) return ManifestFormatVersion::V1;
  if (n == 2) return ManifestFormatVersion::V2;
  return make_cause("未知の形式です（`qlm_format_version=" + std::to_string(n) +
                    "`）。新しいバージョンのQUORLITH COREであれば対応しているかもしれません");
}

// The top-level keys that the schema reads; the values of all others are only checked
// for well-formedness.
bool is_schema_key(std::string_view key) {
  if (key == kFormatVersionKey || key == "id" || key == "metas_filename") return true;
  // The domain keys come from the same table that domain_of searches, so a key kept here as a
  // domain is also found there in the second pass.
  for (DomainKind d : kDomainOrder) {
    if (domain_info(d).key == key) return true;
  }
  return false;
}

struct TopLevel {
  OrderedEntries entries;
  // Only a placeholder: read_top_level fails unless a version was read, and that version replaces
  // this value.
  ManifestFormatVersion version = ManifestFormatVersion::V2;
};

// First pass: the top-level object read whole, the format version checked as met.
CauseOr<TopLevel> read_top_level(json::Reader& r) {
  if (r.peek() != '{') {
    return r.fail_invalid_type("an unsigned integer 'qlm_format_version' field");
  }
  QL_TRY(r.begin_object());
  TopLevel top;
  bool has_version = false;
  for (;;) {
    QL_TRY_ASSIGN(const std::optional<std::string_view> next, r.next_key());
    if (!next) break;
    QL_TRY(r.colon());
    if (!is_schema_key(*next)) {
      // Skipped values are not stored, so read_schema does not meet unknown keys.
      QL_TRY(r.skip_value());
      continue;
    }
    // The view ends with the next key read, inside the value.
    std::string key(*next);
    QL_TRY_ASSIGN(Value value, json::read_value(r));
    if (key == kFormatVersionKey) {
      // Checked at once and not after the object: a manifest of version 3 is reported as an
      // unknown format before any fault in the text behind the version. A repeated version key is
      // checked each time, and the last one sets the version.
      CauseOr<ManifestFormatVersion> checked = format_version(value);
      if (!checked) {
        // Placed after the white space behind the value, and after a closing brace there.
        if (r.peek() == '}') return r.fail_peek(checked.error()->message());
        return r.fail(checked.error()->message());
      }
      top.version = *checked;
      has_version = true;
    }
    top.entries.put(std::move(key), std::move(value));
  }
  QL_TRY(r.end_object());
  // Tested after the closing brace, so a syntax fault inside the object is reported before a
  // missing version.
  if (!has_version) return r.fail("missing field `qlm_format_version`");
  return top;
}

// Second pass: reading the schema out of the entries. A fault is a message without
// position; it stands just past the top-level object.

std::optional<DomainKind> domain_of(std::string_view key) {
  for (DomainKind d : kDomainOrder) {
    if (domain_info(d).key == key) return d;
  }
  return std::nullopt;
}

CauseOr<VoiceModelId> read_id(const Value& v) {
  if (v.kind != Value::Kind::String) return make_cause(invalid_type(v, "a UUID string"));
  std::optional<Uuid> uuid = Uuid::parse(v.string);
  // Uuid::parse gives no reason when it fails, so parse_failure is asked for one from the same
  // string.
  if (!uuid) return make_cause("UUID parsing failed: " + Uuid::parse_failure(v.string));
  VoiceModelId id;
  id.value = *uuid;
  return id;
}

// Decimal digits with one optional leading "+"; the first fault from the left counts.
CauseOr<std::uint32_t> parse_style_id_key(std::string_view text) {
  if (text.empty()) return make_cause("cannot parse integer from empty string");
  if (text == "+" || text == "-") return make_cause("invalid digit found in string");
  // A single plus sign and leading zeros are accepted, so "+7" and "007" both give 7. "-5" and
  // "++7" fail in the loop, on the sign that is not a digit.
  if (text.front() == '+') text.remove_prefix(1);
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return make_cause("invalid digit found in string");
    std::uint32_t digit = static_cast<std::uint32_t>(c - '0');
    // Tests for overflow before multiplying, as the 32-bit sum would wrap unnoticed. For
    // 4294967295 the last step has value 429496729 and digit 5; the limit is 4294967290 / 10 =
    // 429496729, so it passes. With a last digit of 6 the limit drops to 429496728 and the key is
    // refused.
    if (value > (std::numeric_limits<std::uint32_t>::max() - digit) / 10) {
      return make_cause("number too large to fit in target type");
    }
    value = value * 10 + digit;
  }
  return value;
}

CauseOr<std::uint32_t> read_u32(const Value& v) {
  if (v.kind != Value::Kind::Number) return make_cause(invalid_type(v, kExpectU32));
  switch (v.number.kind()) {
    case json::Number::Kind::Signed:
      return make_cause(invalid_value(v, kExpectU32));
    case json::Number::Kind::Float:
      return make_cause(invalid_type(v, kExpectU32));
    case json::Number::Kind::Unsigned:
      break;
  }
  // 4294967295 passes. 4294967296 is a valid unsigned number but one too many for the result, and
  // without this test the cast would turn it into 0.
  if (v.number.as_unsigned() > std::numeric_limits<std::uint32_t>::max()) {
    return make_cause(invalid_value(v, kExpectU32));
  }
  return static_cast<std::uint32_t>(v.number.as_unsigned());
}

CauseOr<SharedStyleIdToInnerVoiceId> read_style_map(const Value& v) {
  if (v.kind != Value::Kind::Object) return make_cause(invalid_type(v, "a map"));
  auto map = std::make_shared<StyleIdToInnerVoiceId>();
  // Keys that differ as text can name one style: "7" and "07" both give StyleId 7, and the entry
  // that comes later in the object replaces the earlier one.
  for (const auto& [key, value] : v.object) {
    QL_TRY_ASSIGN(const std::uint32_t style, parse_style_id_key(key));
    QL_TRY_ASSIGN(const std::uint32_t inner, read_u32(value));
    (*map)[StyleId{style}] = InnerVoiceId{inner};
  }
  return SharedStyleIdToInnerVoiceId(std::move(map));
}

// Accepts two spellings: the plain string "onnx", or an object with the name as its single key and
// null as its value, {"onnx": null}. The name is judged before the value, so an entry wrong in
// both reports the name.
CauseOr<ModelFormat> read_model_format(const Value& v) {
  auto variant = [](const std::string& name) -> CauseOr<ModelFormat> {
    if (name == "onnx") return ModelFormat::Onnx;
    if (name == "ql_bin") return ModelFormat::QlBin;
    return make_cause("unknown variant `" + name + "`, expected `onnx` or `ql_bin`");
  };
  if (v.kind == Value::Kind::String) return variant(v.string);
  if (v.kind == Value::Kind::Object) {
    if (v.object.size() != 1) {
      return make_cause("invalid value: map, expected map with a single key");
    }
    QL_TRY_ASSIGN(const ModelFormat format, variant(v.object.front().first));
    const Value& unit = v.object.front().second;
    if (unit.kind != Value::Kind::Null) return make_cause(invalid_type(unit, "unit"));
    return format;
  }
  return make_cause(invalid_type(v, "string or map"));
}

CauseOr<std::shared_ptr<const std::string>> read_filename(const Value& v) {
  if (v.kind != Value::Kind::String) return make_cause(invalid_type(v, "a string"));
  return std::make_shared<const std::string>(v.string);
}

// Takes an object with the keys type and filename in either order, or an array with the format
// first and the filename second, such as ["onnx", "a.onnx"]. Other keys of the object are ignored,
// while extra array elements are an error.
CauseOr<ModelFile> read_model_file(const Value& v) {
  ModelFile file;
  if (v.kind == Value::Kind::Object) {
    bool has_type = false;
    bool has_filename = false;
    for (const auto& [key, value] : v.object) {
      if (key == "type") {
        QL_TRY_ASSIGN(file.type, read_model_format(value));
        has_type = true;
      } else if (key == "filename") {
        QL_TRY_ASSIGN(file.filename, read_filename(value));
        has_filename = true;
      }
    }
    if (!has_type) return make_cause("missing field `type`");
    if (!has_filename) return make_cause("missing field `filename`");
    return file;
  }
  if (v.kind == Value::Kind::Array) {
    const auto& items = v.array;
    if (items.size() < 2) {
      return make_cause("invalid length " + std::to_string(items.size()) +
                        ", expected struct ModelFile with 2 elements");
    }
    QL_TRY_ASSIGN(file.type, read_model_format(items[0]));
    QL_TRY_ASSIGN(file.filename, read_filename(items[1]));
    // Excess length is tested only after the first two elements were read, so a fault in either of
    // them is reported instead.
    if (items.size() > 2) {
      return make_cause("invalid length " + std::to_string(items.size()) +
                        ", expected 2 elements in sequence");
    }
    return file;
  }
  return make_cause(invalid_type(v, "struct ModelFile"));
}

CauseOr<ManifestDomain> read_domain(DomainKind domain, const Value& v) {
  if (v.kind != Value::Kind::Object) return make_cause(invalid_type(v, "struct ManifestDomain"));
  ManifestDomain record;
  // Points into v.object, which does not change during the call. The operations wait here until
  // the loop ends, so a fault in the style map is reported before one in an operation, wherever
  // the map stands in the object.
  std::vector<const json::Member*> set_aside;
  for (const auto& entry : v.object) {
    if (entry.first == kStyleMapKey) {
      QL_TRY_ASSIGN(record.style_id_to_inner_voice_id, read_style_map(entry.second));
    } else {
      set_aside.push_back(&entry);
    }
  }
  // An absent map becomes an empty one, so a record read here has no null pointer in this field;
  // debug_text below dereferences it without a test.
  if (!record.style_id_to_inner_voice_id) {
    record.style_id_to_inner_voice_id = std::make_shared<const StyleIdToInnerVoiceId>();
  }
  const DomainInfo& info = domain_info(domain);
  // One slot for each operation of the domain, found by comparing names. An empty slot after the
  // loop means that the manifest did not name that operation.
  std::vector<std::optional<ModelFile>> files(info.operations.size());
  for (const auto* entry : set_aside) {
    std::size_t op = 0;
    while (op < info.operations.size() && info.operations[op] != entry->first) ++op;
    if (op == info.operations.size()) {
      return make_cause("unknown variant `" + entry->first + "`, expected " +
                        std::string(info.expected_operations));
    }
    QL_TRY_ASSIGN(files[op], read_model_file(entry->second));
  }
  // Emptying the slots in operation order makes filenames[i] belong to operation i, whatever order
  // the JSON had. Code that pairs this list with another by position, such as debug_text below,
  // relies on that. One missing operation fails the whole domain.
  for (auto& file : files) {
    if (!file) return make_cause("key not specified");
    record.filenames.push_back(std::move(*file));
  }
  return record;
}

// null for no domain.
CauseOr<std::optional<ManifestDomain>> read_optional_domain(DomainKind domain, const Value& v) {
  if (v.kind == Value::Kind::Null) return std::optional<ManifestDomain>();
  QL_TRY_ASSIGN(ManifestDomain record, read_domain(domain, v));
  return std::optional<ManifestDomain>(std::move(record));
}

CauseOr<Manifest> read_schema(const OrderedEntries& top, ManifestFormatVersion version) {
  Manifest manifest;
  manifest.qlm_format_version = version;
  // Returns a reference into the manifest, so the assignments below write straight into the
  // domain's slot. The DomainKind value serves as the array position.
  auto slot = [&](DomainKind domain) -> auto& {
    return manifest.domains[static_cast<std::size_t>(domain)];
  };
  bool has_id = false;
  bool has_metas = false;
  std::vector<const json::Member*> set_aside;
  for (const auto& entry : top.entries()) {
    const auto& [key, value] = entry;
    if (key == kFormatVersionKey) {
      // This value passed the same check in the first pass; the version argument already carries
      // the result.
      QL_TRY(format_version(value));
    } else if (key == "id") {
      QL_TRY_ASSIGN(manifest.id, read_id(value));
      has_id = true;
    } else if (key == "metas_filename") {
      if (value.kind != Value::Kind::String) return make_cause(invalid_type(value, "a string"));
      manifest.metas_filename = value.string;
      has_metas = true;
    } else if (version == ManifestFormatVersion::V1) {
      // Version 1 reads its domains as met, and has no streaming_talk.
      std::optional<DomainKind> domain = domain_of(key);
      // In version 1 a streaming_talk entry is passed over without a look at its contents, so its
      // slot stays empty and a badly shaped record there causes no error.
      if (domain && *domain != DomainKind::StreamingTalk) {
        QL_TRY_ASSIGN(slot(*domain), read_optional_domain(*domain, value));
      }
    } else {
      // In version 2 the domains wait until id and metas_filename are known to be present. A
      // manifest that lacks id and also has a faulty talk record therefore reports the missing id,
      // while in version 1 the talk fault is met in the loop and comes first.
      set_aside.push_back(&entry);
    }
  }
  if (!has_id) return make_cause("missing field `id`");
  if (!has_metas) return make_cause("missing field `metas_filename`");
  // A domain given as null and one not given at all end alike, with an empty slot.
  for (const auto* entry : set_aside) {
    if (std::optional<DomainKind> domain = domain_of(entry->first)) {
      QL_TRY_ASSIGN(slot(*domain), read_optional_domain(*domain, entry->second));
    }
  }
  return manifest;
}

}  // namespace

CauseOr<Manifest> manifest_from_json(std::string_view text) {
  json::Reader r(text, json::DuplicateKeys::KeepLast);
  QL_TRY_ASSIGN(const TopLevel top, read_top_level(r));
  // Faults of the schema stand just past the top-level object.
  const json::Position after_object = r.position();
  CauseOr<Manifest> manifest = read_schema(top.entries, top.version);
  if (!manifest) return json::Fault{manifest.error()->message(), after_object}.cause();
  // Text behind the object is looked at last, so a manifest with both a schema fault and trailing
  // characters reports the schema fault.
  QL_TRY(r.end());
  return manifest;
}

std::string debug_text(const ModelFile& file) {
  // The filename pointer is null in a ModelFile that was not filled in; it is then printed as an
  // empty string instead of being dereferenced.
  return std::string("ModelFile { type: ") + debug_text(file.type) +
         ", filename: " + debug_quote(file.filename ? *file.filename : std::string()) + " }";
}

std::string debug_text(DomainKind domain, const ManifestDomain& record) {
  const DomainInfo& info = domain_info(domain);
  std::string out = "ManifestDomain { filenames: {";
  // Names and files are paired by position, so the record must list its files in the operation
  // order of the same domain and hold no more of them than the domain has operations.
  for (std::size_t i = 0; i < record.filenames.size(); ++i) {
    out += i == 0 ? "" : ", ";
    out += std::string(info.operation_debug_names[i]) + ": " + debug_text(record.filenames[i]);
  }
  out += "}, style_id_to_inner_voice_id: {";
  bool first = true;
  // Style 3 mapped to inner voice 0 prints as StyleId(3): InnerVoiceId(0). The map pointer must
  // not be null.
  for (const auto& [style, inner] : *record.style_id_to_inner_voice_id) {
    out += first ? "" : ", ";
    first = false;
    out += "StyleId(" + std::to_string(style.value) + "): InnerVoiceId(" +
           std::to_string(inner.value) + ")";
  }
  return out + "} }";
}

std::string debug_text(const Manifest& manifest) {
  std::string out = "Manifest { qlm_format_version: ";
  out += manifest.qlm_format_version == ManifestFormatVersion::V1 ? "V1" : "V2";
  out += ", id: VoiceModelId(" + manifest.id.value.to_string() + ")";
  out += ", metas_filename: " + debug_quote(manifest.metas_filename);
  out += ", domains: InferenceDomainMap { ";
  for (DomainKind d : kDomainOrder) {
    const auto& slot = manifest.domains[static_cast<std::size_t>(d)];
    // The separator test counts on Talk being first in kDomainOrder; with another domain in front,
    // the list would open with a comma and lack the one before talk.
    out += d == DomainKind::Talk ? "" : ", ";
    out += std::string(domain_info(d).key) + ": " +
           debug_option(slot, [d](const ManifestDomain& record) { return debug_text(d, record); });
  }
  return out + " } }";
}

}  // namespace quorlith
