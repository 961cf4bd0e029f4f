/*
 * Opens a voice model archive and works out everything later loads need, without reading the
 * models themselves. Control runs in one line through Opener::run: open the file, read the central
 * directory, index the entry names, parse the manifest, parse the speaker metadata it names, then
 * look up each model entry it names. Each step uses the result of the one before, and the first
 * failure ends the open with an error carrying the path. The finished object takes over the open
 * file, the shared header and the entry positions; the reader and the name index are dropped.
 */
#include "core/voice_model_file.h"

#include <unordered_map>
#include <variant>

#include "base/debug_text.h"
#include "core/voice_model_error.h"
#include "core/zip/file_source.h"
#include "core/zip/zip_reader.h"

namespace quorlith {
namespace {

constexpr const char* kManifestName = "manifest.json";
// The two documents are small; past these sizes an entry is refused before more of it
// is decompressed. The manifest's bound is the tighter one, since its reader keeps every
// value of the domains as a tree of about 140 bytes per value.
constexpr std::uint64_t kMaxManifestSize = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxMetasSize = std::uint64_t{16} << 20;

// The view borrows the buffer, so the bytes must outlive every use of it; run() clears each buffer
// only after its parser has returned.
std::string_view text_of(const zip::EntryBytes& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Entry name to central-directory position, the last entry of a name winning. Entries
// whose names have no text are not in it.
using EntryNameIndex = std::unordered_map<std::string, std::size_t>;

EntryNameIndex build_entry_name_index(const zip::ZipReader& reader) {
  EntryNameIndex index;
  const auto& entries = reader.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Skipped entries still count towards the position: if entry 1 has no text name, the next one
    // keeps position 2, matching reader.entries().
    if (entries[i].name_text) index.insert_or_assign(*entries[i].name_text, i);
  }
  return index;
}

CauseOr<std::size_t> find_zip_entry_index(const EntryNameIndex& index, const std::string& name) {
  auto it = index.find(name);
  if (it == index.end()) return entry_not_found(name);
  return it->second;
}

// Carries the path through the steps of one open, so that each failure can be reported with it.
class Opener {
 public:
  explicit Opener(const std::string& path) : path_(path) {}

  Result<std::unique_ptr<VoiceModelFile>> run() {
    // Everything acquired here is owned by a local, so every failure closes it.
    CauseOr<std::unique_ptr<zip::FileSource>> opened = zip::FileSource::open(path_);
    if (!opened) {
      return open_zip_file(
          make_cause("failed to open file `" + utf8_lossy(path_) + "`", opened.error()));
    }
    std::unique_ptr<zip::FileSource> file = std::move(opened).value();
    CauseOr<std::unique_ptr<zip::ZipReader>> directory = zip::open_zip_reader(*file);
    if (!directory) return open_zip_file(directory.error());
    std::unique_ptr<zip::ZipReader> reader = std::move(directory).value();
    // The index holds copies of the names and plain positions, so the lookups below need no
    // further pass over the directory.
    EntryNameIndex index = build_entry_name_index(*reader);

    QL_TRY_ASSIGN(zip::EntryBytes manifest_bytes,
                  read_named_entry(*reader, index, kManifestName, kMaxManifestSize));
    CauseOr<Manifest> read = manifest_from_json(text_of(manifest_bytes));
    if (!read) {
      return load_model_error(path_, load_model::InvalidModelFormat{}, std::move(read).error());
    }
    Manifest manifest = std::move(read).value();
    // Drops the raw manifest before the metadata entry is decompressed, so the two buffers are not
    // held at the same time.
    manifest_bytes = zip::EntryBytes();

    // The metadata entry's name is known only from the manifest, and it must be read here, before
    // the manifest is moved into the header.
    QL_TRY_ASSIGN(zip::EntryBytes metas_bytes,
                  read_named_entry(*reader, index, manifest.metas_filename, kMaxMetasSize));
    QL_TRY_ASSIGN(SharedVoiceModelHeader header,
                  VoiceModelHeader::create(std::move(manifest), text_of(metas_bytes), path_));
    metas_bytes = zip::EntryBytes();

    // Runs after the header is built because the entries point at the domain records inside it;
    // pointers into the local manifest would be left behind by the move above.
    QL_TRY_ASSIGN(InferenceModelEntries entries, resolve_model_entries(*header, index));
    // Moving the shared pointer does not move the header, so the manifest pointers in entries stay
    // valid. The file is moved in the same way, by its owning pointer.
    return std::make_unique<VoiceModelFile>(std::move(header), std::move(entries), std::move(file));
  }

 private:
  Error open_zip_file(Cause cause) const {
    return load_model_error(path_, load_model::OpenZipFile{}, std::move(cause));
  }
  Error read_zip_entry_error(const std::string& filename, Cause cause) const {
    return load_model_error(path_, load_model::ReadZipEntry{filename}, std::move(cause));
  }

  // A missing entry and a failed or oversized read both end as ReadZipEntry with the entry's name;
  // the cause tells them apart.
  Result<zip::EntryBytes> read_named_entry(zip::ZipReader& reader, const EntryNameIndex& index,
                                           const std::string& name, std::uint64_t limit) const {
    CauseOr<std::size_t> found = find_zip_entry_index(index, name);
    if (!found) return read_zip_entry_error(name, found.error());
    CauseOr<zip::EntryBytes> bytes = zip::read_zip_entry(reader, *found, limit);
    if (!bytes) return read_zip_entry_error(name, bytes.error());
    return std::move(bytes).value();
  }

  // The first domain, in domain order, that names a missing entry decides.
  Result<InferenceModelEntries> resolve_model_entries(const VoiceModelHeader& header,
                                                      const EntryNameIndex& index) const {
    InferenceModelEntries entries;
    for (DomainKind d : kDomainOrder) {
      const auto& domain = header.manifest.domains[static_cast<std::size_t>(d)];
      // A domain the manifest leaves out is no error; its slot stays empty.
      if (!domain) continue;
      std::vector<CauseOr<std::size_t>> lookups;
      for (const ModelFile& file : domain->filenames) {
        // Lookups follow the order of the domain's filenames, so position i in indices belongs to
        // operation i. debug_text relies on the same order to name them.
        lookups.push_back(find_zip_entry_index(index, *file.filename));
      }
      CauseOr<std::vector<std::size_t>> indices = collect_operation_results(std::move(lookups));
      // The error names the manifest as the entry at fault, because it is the one that refers to
      // an absent model; the absent name is in the cause.
      if (!indices) return read_zip_entry_error(kManifestName, indices.error());
      entries[static_cast<std::size_t>(d)] =
          InferenceModelEntry{std::move(indices).value(), &*domain};
    }
    return entries;
  }

  // A reference, not a copy: the caller's string must outlive the Opener, which holds in open()
  // since the object is a temporary there.
  const std::string& path_;
};

}  // namespace

Cause entry_not_found(const std::string& name) {
  return make_cause("could not find `" + escape_unprintable(name) + "`");
}

Result<std::unique_ptr<VoiceModelFile>> VoiceModelFile::open(const std::string& path) {
  return Opener(path).run();
}

std::string debug_text(const VoiceModelFile& file) {
  std::string zip = "<locked>";
  // Only tries the lock, so printing does not wait for a load that is using the archive on another
  // thread; the text then keeps `<locked>`.
  if (file.zip_mutex_.try_lock()) {
    zip = file.zip_->debug();
    file.zip_mutex_.unlock();
  }
  return "VoiceModelFile { header: " + debug_text(*file.header_) +
         ", inference_model_entries: " + debug_text(file.entries_) + ", zip: Mutex { data: " + zip +
         ", poisoned: false, .. } }";
}

std::string debug_text(const InferenceModelEntries& entries) {
  std::string out = "InferenceDomainMap { ";
  for (DomainKind d : kDomainOrder) {
    const DomainInfo& info = domain_info(d);
    const auto& entry = entries[static_cast<std::size_t>(d)];
    // The separator is left out for Talk alone, so the output is well formed only while Talk comes
    // first in kDomainOrder.
    out += std::string(d == DomainKind::Talk ? "" : ", ") + std::string(info.key) + ": ";
    if (!entry) {
      out += "None";
      continue;
    }
    out += "Some(InferenceModelEntry { indices: {";
    for (std::size_t i = 0; i < entry->indices.size(); ++i) {
      out += (i == 0 ? "" : ", ") + std::string(info.operation_debug_names[i]) + ": " +
             std::to_string(entry->indices[i]);
    }
    out += "}, manifest: " + debug_text(d, *entry->manifest) + " })";
  }
  return out + " }";
}

}  // namespace quorlith
