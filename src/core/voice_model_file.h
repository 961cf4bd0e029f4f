#pragma once

// An opened voice model file: the archive kept open read-only, its shared header, and
// where in the archive's central directory each operation's model stands. The
// directory itself is not kept; loading reads it again over the same file under the
// archive lock (load_voice_model.h).
//
//   QL_TRY_ASSIGN(auto file, VoiceModelFile::open("model.qlm"));
//   for (const CharacterMeta& speaker : file->header()->metas) ...
//
// Immutable once open; destroying it closes the file and drops its header reference.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "asyncs/core_mutex.h"
#include "base/result.h"
#include "core/voice_model_header.h"
#include "core/zip/byte_source.h"

namespace quorlith {

// One present domain's model entries: per operation, in operation order, the 0-based
// central-directory position of its entry, and the domain's manifest record.
struct InferenceModelEntry {
  std::vector<std::size_t> indices;
  const ManifestDomain* manifest = nullptr;  // into the header, which the file keeps alive
};
using InferenceModelEntries = PerDomain<std::optional<InferenceModelEntry>>;

class VoiceModelFile {
 public:
  // Opens the archive at `path` (taken as given), reads and checks "manifest.json" and
  // the speaker metadata, and finds every model entry. Fails with LoadModel
  // (OpenZipFile, ReadZipEntry or InvalidModelFormat) carrying `path`, leaving nothing
  // open behind.
  static Result<std::unique_ptr<VoiceModelFile>> open(const std::string& path);

  VoiceModelFile(SharedVoiceModelHeader header, InferenceModelEntries entries,
                 std::unique_ptr<zip::ByteSource> zip)
      : header_(std::move(header)), entries_(std::move(entries)), zip_(std::move(zip)) {}
  VoiceModelFile(const VoiceModelFile&) = delete;
  VoiceModelFile& operator=(const VoiceModelFile&) = delete;

  const SharedVoiceModelHeader& header() const { return header_; }
  const InferenceModelEntries& inference_model_entries() const { return entries_; }

  // `VoiceModelFile { header: …, inference_model_entries: …, zip: Mutex { data: File { … },
  // poisoned: false, .. } }`; `<locked>` in place of the file while a load holds it.
  friend std::string debug_text(const VoiceModelFile& file);

  // Calls `f(zip::ByteSource&)` with the archive lock held, and returns what it returns.
  template <class F>
  auto with_archive(F&& f) const {
    std::lock_guard lock(zip_mutex_);
    return f(*zip_);
  }

 private:
  SharedVoiceModelHeader header_;
  InferenceModelEntries entries_;
  mutable CoreMutex zip_mutex_;
  std::unique_ptr<zip::ByteSource> zip_;
};

// "could not find `{name}`", control characters of the name escaped.
Cause entry_not_found(const std::string& name);

// `InferenceDomainMap { talk: Some(InferenceModelEntry { indices: {PredictDuration: 2, …},
// manifest: ManifestDomain { … } }), streaming_talk: None, … }`.
std::string debug_text(const InferenceModelEntries& entries);

}  // namespace quorlith
