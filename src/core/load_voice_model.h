#pragma once

// Reading the model entries of an opened voice model file for a load
// (load_into_synthesizer.h hands them to the registry).
//
// Every load reads the archive's directory again over the file kept open, under the
// file's archive lock, copies every model entry out once, and hands the bytes with the
// file's shared header to the registry, which builds the sessions. The registry lock
// and the archive lock are never held together: the SKIP check, then the reading, then
// the insert. The file is only borrowed; it stays open and usable whatever happens.

#include <memory>

#include "base/result.h"
#include "core/infer/model_bytes.h"
#include "core/voice_model_error.h"
#include "core/voice_model_file.h"

namespace quorlith {

// The bytes of every model entry the file names, domain by domain and operation by
// operation; an entry that several operations name is read once and its bytes shared. Fails with
// OpenZipFile when the directory cannot be read again, or ReadZipEntry naming the first entry that
// cannot be read (no later entry is read).
Result<VoiceModelBytes> load_model_blobs(const VoiceModelFile& model);

}  // namespace quorlith
