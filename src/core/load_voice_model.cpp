/*
 * Reads the model entries of a voice model file into memory, sorted by domain and operation.
 * load_model_blobs borrows the open archive through with_archive and runs read_blobs on it, which
 * opens the directory, pairs operations with archive entries through map_domain_operations, and
 * fills one VoiceModelBytes. The first fault ends the reading, and no partly filled result is
 * returned.
 */
#include "core/load_voice_model.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/zip/zip_reader.h"

namespace quorlith {
namespace {

// One operation's entry as the reading needs it.
struct OperationEntry {
  std::size_t index;
  std::shared_ptr<const std::string> filename;
  ModelFormat format;
};

struct DomainOperations {
  std::vector<OperationEntry> operations;  // in operation order
  SharedStyleIdToInnerVoiceId style_id_to_inner_voice_id;
};

// Position i must mean the same operation in indices and in filenames, since the two lists are
// joined by position alone. The filename and the style map are shared, not copied.
DomainOperations map_domain_operations(const InferenceModelEntry& entry) {
  DomainOperations out;
  for (std::size_t i = 0; i < entry.indices.size(); ++i) {
    const ModelFile& file = entry.manifest->filenames[i];
    out.operations.push_back({entry.indices[i], file.filename, file.type});
  }
  out.style_id_to_inner_voice_id = entry.manifest->style_id_to_inner_voice_id;
  return out;
}

// With the archive lock held: the directory read anew, then the entries one at a time.
Result<VoiceModelBytes> read_blobs(const VoiceModelFile& model, zip::ByteSource& file) {
  const std::string& path = model.header()->path;
  CauseOr<std::unique_ptr<zip::ZipReader>> reader = zip::open_zip_reader(file);
  if (!reader) return load_model_error(path, load_model::OpenZipFile{}, std::move(reader).error());
  VoiceModelBytes bytes;
  // Each entry is read once; the operations that name it share its bytes.
  std::unordered_map<std::size_t, SharedBytes> read;
  // The visitor returns nothing, so a fault is kept here and makes the visits that follow return
  // at once.
  std::optional<Error> failure;
  bytes.for_each([&](auto tag, auto& slot) {
    using D = decltype(tag);
    const auto& entry =
        model.inference_model_entries()[static_cast<std::size_t>(domain_kind_of<D>())];
    if (failure || !entry) return;
    DomainOperations domain = map_domain_operations(*entry);
    DomainModelBytes<D> models;
    for (std::size_t op = 0; op < D::kOperationCount; ++op) {
      const OperationEntry& operation = domain.operations[op];
      models.models[op].format = operation.format;
      // If operations 0 and 1 both have index 4, the first reads the entry and the second finds it
      // here.
      auto found = read.find(operation.index);
      if (found == read.end()) {
        CauseOr<zip::EntryBytes> entry_bytes = zip::read_zip_entry(**reader, operation.index);
        if (!entry_bytes) {
          failure = load_model_error(path, load_model::ReadZipEntry{*operation.filename},
                                     std::move(entry_bytes).error());
          return;
        }
        found = read.emplace(operation.index, SharedBytes(std::move(entry_bytes).value())).first;
      }
      models.models[op].bytes = found->second;
    }
    models.style_id_to_inner_voice_id = std::move(domain.style_id_to_inner_voice_id);
    // Reached only when all operations of the domain have their bytes; a domain without an entry
    // leaves its slot as it was.
    slot = std::move(models);
  });
  if (failure) return std::move(*failure);
  return bytes;
}

}  // namespace

Result<VoiceModelBytes> load_model_blobs(const VoiceModelFile& model) {
  return model.with_archive([&](zip::ByteSource& file) { return read_blobs(model, file); });
}

}  // namespace quorlith
