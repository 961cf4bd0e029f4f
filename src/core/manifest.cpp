#include "core/manifest.h"

#include <limits>
#include <unordered_map>
#include <utility>

#include "debug_text.h"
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

// The format version; on a fault, its message.
std::variant<ManifestFormatVersion, std::string> format_version(const Value& v) {
  if (v.kind != Value::Kind::Number) return invalid_type(v, kExpectU64);
  switch (v.number.kind()) {
    case json::Number::Kind::Signed:
      return invalid_value(v, kExpectU64);
    case json::Number::Kind::Float:
      return invalid_type(v, kExpectU64);
    case json::Number::Kind::Unsigned:
      break;
  }
  std::uint64_t n = v.number.as_unsigned();
  if (n == 1) return ManifestFormatVersion::V1;
  if (n == 2) return ManifestFormatVersion::V2;
  return "未知の形式です（`qlm_format_version=" + std::to_string(n) +
         "`）。新しいバージョンのQUORLITH COREであれば対応しているかもしれません";
}

// The top-level keys that the schema reads; the values of all others are only checked
// for well-formedness.
bool is_schema_key(std::string_view key) {
  if (key == kFormatVersionKey || key == "id" || key == "metas_filename") return true;
  for (DomainKind d : kDomainOrder) {
    if (domain_info(d).key == key) return true;
  }
  return false;
}

// First pass: the top-level object read whole, the format version checked as met.
bool read_top_level(json::Reader& r, OrderedEntries* entries, ManifestFormatVersion* version) {
  if (r.peek() != '{') {
    return r.fail_invalid_type("an unsigned integer 'qlm_format_version' field");
  }
  if (!r.begin_object()) return false;
  bool has_version = false;
  std::string key;
  for (;;) {
    bool has = false;
    if (!r.next_key(&key, &has)) return false;
    if (!has) break;
    if (!r.colon()) return false;
    if (!is_schema_key(key)) {
      if (!r.skip_value()) return false;
      continue;
    }
    Value value;
    if (!json::read_value(r, &value)) return false;
    if (key == kFormatVersionKey) {
      auto checked = format_version(value);
      if (auto* message = std::get_if<std::string>(&checked)) {
        // Placed after the white space behind the value, and after a closing brace there.
        if (r.peek() == '}') return r.fail_peek(std::move(*message));
        return r.fail(std::move(*message));
      }
      *version = std::get<ManifestFormatVersion>(checked);
      has_version = true;
    }
    entries->put(std::move(key), std::move(value));
  }
  if (!r.end_object()) return false;
  if (!has_version) return r.fail("missing field `qlm_format_version`");
  return true;
}

// Second pass: reading the schema out of the entries. Each reader returns false with
// the message in `message_`.
class SchemaReader {
 public:
  const std::string& message() const { return message_; }

  bool read(const OrderedEntries& top, ManifestFormatVersion version, Manifest* out) {
    out->qlm_format_version = version;
    bool has_id = false;
    bool has_metas = false;
    std::vector<const json::Member*> set_aside;
    for (const auto& entry : top.entries()) {
      const auto& [key, value] = entry;
      if (key == kFormatVersionKey) {
        auto checked = format_version(value);
        if (auto* m = std::get_if<std::string>(&checked)) return fail(std::move(*m));
      } else if (key == "id") {
        if (!read_id(value, &out->id)) return false;
        has_id = true;
      } else if (key == "metas_filename") {
        if (value.kind != Value::Kind::String) return fail(invalid_type(value, "a string"));
        out->metas_filename = value.string;
        has_metas = true;
      } else if (version == ManifestFormatVersion::V1) {
        // Version 1 reads its domains as met, and has no streaming_talk.
        std::optional<DomainKind> domain = domain_of(key);
        if (domain && *domain != DomainKind::StreamingTalk) {
          if (!read_optional_domain(*domain, value, out)) return false;
        }
      } else {
        set_aside.push_back(&entry);
      }
    }
    if (!has_id) return fail("missing field `id`");
    if (!has_metas) return fail("missing field `metas_filename`");
    for (const auto* entry : set_aside) {
      if (std::optional<DomainKind> domain = domain_of(entry->first)) {
        if (!read_optional_domain(*domain, entry->second, out)) return false;
      }
    }
    return true;
  }

 private:
  bool fail(std::string message) {
    message_ = std::move(message);
    return false;
  }

  static std::optional<DomainKind> domain_of(std::string_view key) {
    for (DomainKind d : kDomainOrder) {
      if (domain_info(d).key == key) return d;
    }
    return std::nullopt;
  }

  bool read_id(const Value& v, VoiceModelId* out) {
    if (v.kind != Value::Kind::String) return fail(invalid_type(v, "a UUID string"));
    std::optional<Uuid> uuid = Uuid::parse(v.string);
    if (!uuid) return fail("UUID parsing failed: " + Uuid::parse_failure(v.string));
    out->value = *uuid;
    return true;
  }

  bool read_optional_domain(DomainKind domain, const Value& v, Manifest* out) {
    auto& slot = out->domains[static_cast<std::size_t>(domain)];
    if (v.kind == Value::Kind::Null) {
      slot.reset();
      return true;
    }
    ManifestDomain record;
    if (!read_domain(domain, v, &record)) return false;
    slot = std::move(record);
    return true;
  }

  bool read_domain(DomainKind domain, const Value& v, ManifestDomain* out) {
    if (v.kind != Value::Kind::Object) {
      return fail(invalid_type(v, "struct ManifestDomain"));
    }
    std::vector<const json::Member*> set_aside;
    for (const auto& entry : v.object) {
      if (entry.first == kStyleMapKey) {
        if (!read_style_map(entry.second, out)) return false;
      } else {
        set_aside.push_back(&entry);
      }
    }
    if (!out->style_id_to_inner_voice_id) {
      out->style_id_to_inner_voice_id = std::make_shared<const StyleIdToInnerVoiceId>();
    }
    const DomainInfo& info = domain_info(domain);
    std::vector<std::optional<ModelFile>> files(info.operations.size());
    for (const auto* entry : set_aside) {
      std::size_t op = 0;
      while (op < info.operations.size() && info.operations[op] != entry->first) ++op;
      if (op == info.operations.size()) {
        return fail("unknown variant `" + entry->first + "`, expected " +
                    std::string(info.expected_operations));
      }
      ModelFile file;
      if (!read_model_file(entry->second, &file)) return false;
      files[op] = std::move(file);
    }
    out->filenames.clear();
    for (auto& file : files) {
      if (!file) return fail("key not specified");
      out->filenames.push_back(std::move(*file));
    }
    return true;
  }

  bool read_style_map(const Value& v, ManifestDomain* out) {
    if (v.kind != Value::Kind::Object) return fail(invalid_type(v, "a map"));
    auto map = std::make_shared<StyleIdToInnerVoiceId>();
    for (const auto& [key, value] : v.object) {
      std::uint32_t style = 0;
      if (!parse_style_id_key(key, &style)) return false;
      std::uint32_t inner = 0;
      if (!read_u32(value, &inner)) return false;
      (*map)[StyleId{style}] = InnerVoiceId{inner};
    }
    out->style_id_to_inner_voice_id = std::move(map);
    return true;
  }

  // Decimal digits with one optional leading "+"; the first fault from the left counts.
  bool parse_style_id_key(std::string_view text, std::uint32_t* out) {
    if (text.empty()) return fail("cannot parse integer from empty string");
    if (text == "+" || text == "-") return fail("invalid digit found in string");
    if (text.front() == '+') text.remove_prefix(1);
    std::uint32_t value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return fail("invalid digit found in string");
      std::uint32_t digit = static_cast<std::uint32_t>(c - '0');
      if (value > (std::numeric_limits<std::uint32_t>::max() - digit) / 10) {
        return fail("number too large to fit in target type");
      }
      value = value * 10 + digit;
    }
    *out = value;
    return true;
  }

  bool read_u32(const Value& v, std::uint32_t* out) {
    if (v.kind != Value::Kind::Number) return fail(invalid_type(v, kExpectU32));
    switch (v.number.kind()) {
      case json::Number::Kind::Signed:
        return fail(invalid_value(v, kExpectU32));
      case json::Number::Kind::Float:
        return fail(invalid_type(v, kExpectU32));
      case json::Number::Kind::Unsigned:
        break;
    }
    if (v.number.as_unsigned() > std::numeric_limits<std::uint32_t>::max()) {
      return fail(invalid_value(v, kExpectU32));
    }
    *out = static_cast<std::uint32_t>(v.number.as_unsigned());
    return true;
  }

  bool read_model_format(const Value& v, ModelFormat* out) {
    auto variant = [&](const std::string& name) {
      if (name == "onnx") {
        *out = ModelFormat::Onnx;
      } else if (name == "ql_bin") {
        *out = ModelFormat::QlBin;
      } else {
        return fail("unknown variant `" + name + "`, expected `onnx` or `ql_bin`");
      }
      return true;
    };
    if (v.kind == Value::Kind::String) return variant(v.string);
    if (v.kind == Value::Kind::Object) {
      if (v.object.size() != 1) return fail("invalid value: map, expected map with a single key");
      if (!variant(v.object.front().first)) return false;
      const Value& unit = v.object.front().second;
      if (unit.kind != Value::Kind::Null) return fail(invalid_type(unit, "unit"));
      return true;
    }
    return fail(invalid_type(v, "string or map"));
  }

  bool read_filename(const Value& v, ModelFile* out) {
    if (v.kind != Value::Kind::String) return fail(invalid_type(v, "a string"));
    out->filename = std::make_shared<const std::string>(v.string);
    return true;
  }

  bool read_model_file(const Value& v, ModelFile* out) {
    if (v.kind == Value::Kind::Object) {
      bool has_type = false;
      bool has_filename = false;
      for (const auto& [key, value] : v.object) {
        if (key == "type") {
          if (!read_model_format(value, &out->type)) return false;
          has_type = true;
        } else if (key == "filename") {
          if (!read_filename(value, out)) return false;
          has_filename = true;
        }
      }
      if (!has_type) return fail("missing field `type`");
      if (!has_filename) return fail("missing field `filename`");
      return true;
    }
    if (v.kind == Value::Kind::Array) {
      const auto& items = v.array;
      if (items.size() < 2) {
        return fail("invalid length " + std::to_string(items.size()) +
                    ", expected struct ModelFile with 2 elements");
      }
      if (!read_model_format(items[0], &out->type)) return false;
      if (!read_filename(items[1], out)) return false;
      if (items.size() > 2) {
        return fail("invalid length " + std::to_string(items.size()) +
                    ", expected 2 elements in sequence");
      }
      return true;
    }
    return fail(invalid_type(v, "struct ModelFile"));
  }

  std::string message_;
};

}  // namespace

CauseOr<Manifest> manifest_from_json(std::string_view text) {
  json::Reader r(text, json::DuplicateKeys::KeepLast);
  OrderedEntries entries;
  ManifestFormatVersion version = ManifestFormatVersion::V2;
  if (!read_top_level(r, &entries, &version)) return r.fault().cause();
  // Faults of the schema stand just past the top-level object.
  json::Position after_object = r.position();
  SchemaReader schema;
  Manifest manifest;
  if (!schema.read(entries, version, &manifest)) {
    return json::Fault{schema.message(), after_object}.cause();
  }
  if (!r.end()) return r.fault().cause();
  return manifest;
}

std::string debug_text(const ModelFile& file) {
  return std::string("ModelFile { type: ") + debug_text(file.type) +
         ", filename: " + debug_quote(file.filename ? *file.filename : std::string()) + " }";
}

std::string debug_text(DomainKind domain, const ManifestDomain& record) {
  const DomainInfo& info = domain_info(domain);
  std::string out = "ManifestDomain { filenames: {";
  for (std::size_t i = 0; i < record.filenames.size(); ++i) {
    out += i == 0 ? "" : ", ";
    out += std::string(info.operation_debug_names[i]) + ": " + debug_text(record.filenames[i]);
  }
  out += "}, style_id_to_inner_voice_id: {";
  bool first = true;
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
    out += d == DomainKind::Talk ? "" : ", ";
    out += std::string(domain_info(d).key) + ": " +
           debug_option(slot, [d](const ManifestDomain& record) { return debug_text(d, record); });
  }
  return out + " } }";
}

}  // namespace quorlith
