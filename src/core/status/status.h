#pragma once

// The registry of one synthesizer: the loaded voice models with their sessions,
// and the session options of every operation.
//
// The registry lock is held only for one lookup or update, never while a
// session is built or run. A run looks up its session cell, then runs it with
// the lock released:
//
//   QL_TRY_ASSIGN(auto serving, status.session_for<TalkDomain>(style, TalkOperation::Decode));
//   run_blocking({serving.cell, inputs});   // serving.inner_voice_id is the speaker id

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "asyncs/core_mutex.h"
#include "base/result.h"
#include "core/infer/model_bytes.h"
#include "core/infer/runtimes/onnxruntime.h"
#include "core/infer/session_options.h"
#include "core/status/loaded_models.h"

namespace quorlith {

struct StyleServing {
  VoiceModelId model_id;
  InnerVoiceId inner_voice_id;
};

struct ServingSession {
  InnerVoiceId inner_voice_id;
  SharedSessionCell cell;
};

class Status {
 public:
  Status(const Onnxruntime& rt, SessionOptionsMap session_options);
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;

  const Onnxruntime& rt() const { return rt_; }
  const SessionOptionsMap& session_options() const { return session_options_; }

  // Builds one session per operation of every present domain, checks each
  // against its signature, and records the model by `on_existing`. The bytes are
  // only read. Failure leaves the registry as it was.
  Result<void> insert_loaded_model(const SharedLoadedModelHeader& header,
                                   const VoiceModelBytes& model_bytes,
                                   OnExistingVoiceModelId on_existing);
  // ModelNotFound when the id is not loaded. Runs in flight keep their sessions.
  Result<void> remove_loaded_model(VoiceModelId id);
  bool is_loaded_model(VoiceModelId id) const;
  // Speakers merged by speaker_uuid, styles and speakers sorted by order.
  std::vector<CharacterMeta> collect_loaded_metas() const;

  // The first loaded model with domain D that has the style with a type D
  // serves. StyleNotFound otherwise.
  template <class D>
  Result<StyleServing> ids_for(StyleId style_id) const;
  bool has_talk_domain(StyleId style_id) const;

  // A new reference to an operation's cell of a loaded model; null when the
  // model is no longer loaded.
  template <class D>
  SharedSessionCell session_cell_of(VoiceModelId model_id, typename D::Operation operation) const;
  // ids_for, then session_cell_of; a model removed in between reads as
  // StyleNotFound.
  template <class D>
  Result<ServingSession> session_for(StyleId style_id, typename D::Operation operation) const;

  // `Status { rt: …, loaded_models: Mutex { data: {VoiceModelId(…): _}, … }, session_options: … }`.
  friend std::string debug_text(const Status& status);

 private:
  const Onnxruntime& rt_;
  mutable CoreMutex mutex_;
  LoadedModels loaded_models_;
  SessionOptionsMap session_options_;
};

// A cell of a model's domain; a model without the domain is an internal error.
template <class D>
SharedSessionCell session_cell_of(const LoadedModels& loaded, VoiceModelId model_id,
                                  typename D::Operation operation);

}  // namespace quorlith
