/*
 * Holds the loaded models behind one mutex and answers which model and session serve a style.
 * Loading checks the header, builds the sessions without the lock, then checks again and stores. A
 * lookup goes from style id to model id and inner voice id in ids_for, then to the operation's
 * cell in session_cell_of. Cells are handed out as shared pointers, so a session in use outlives
 * the removal of its model.
 */
#include "core/status/status.h"

#include <algorithm>

#include "base/log.h"
#include "core/infer/session_builder.h"
#include "core/status/ensure_acceptable.h"
#include "core/voice_model_error.h"

namespace quorlith {
namespace {

// Session build and signature faults alike surface as InvalidModelData, with the model's path and
// the underlying cause.
Error invalid_model_data(const LoadedModelHeader& header, Cause source) {
  return load_model_error(header.path, load_model::InvalidModelData{}, std::move(source));
}

// The index i ties together an operation's signature, model bytes, options and cell, so all four
// must use the same operation order. A session gets its cell only after its inputs and outputs
// match the expected signature.
template <class D>
Result<DomainEntry<D>> build_domain(const LoadedModelHeader& header,
                                    const DomainModelBytes<D>& bytes,
                                    const DomainSessionOptions<D>& options) {
  DomainEntry<D> entry;
  entry.style_id_to_inner_voice_id = bytes.style_id_to_inner_voice_id;
  for (std::size_t i = 0; i < D::kOperationCount; ++i) {
    const OperationSignature& expected = D::signatures()[i];
    auto built = build_session(bytes.models[i], options[i].cpu_num_threads, options[i].device);
    if (!built) return invalid_model_data(header, std::move(built).error());
    if (auto c = check_session_signature(expected.inputs, built->inputs); !c) {
      return invalid_model_data(header, std::move(c).error());
    }
    if (auto c = check_session_signature(expected.outputs, built->outputs); !c) {
      return invalid_model_data(header, std::move(c).error());
    }
    std::vector<std::string> output_names;
    for (const ParamInfo& output : built->outputs) output_names.push_back(output.name);
    entry.cells[i] =
        std::make_shared<SessionCell>(std::move(built->session), std::move(output_names));
  }
  return entry;
}

// Builds every present domain's sessions, in domain order; the first failure
// releases what was built.
Result<LoadedModel> build_loaded_model(const LoadedModelHeader& header,
                                       const VoiceModelBytes& model_bytes,
                                       const SessionOptionsMap& session_options) {
  LoadedModel model;
  model.metas = header.metas;
  std::optional<Error> failure;
  model_bytes.for_each([&](auto domain, const auto& bytes) {
    using D = decltype(domain);
    // The callback cannot stop for_each, so once a failure is set the remaining domains are passed
    // over, as are domains the model lacks.
    if (failure || !bytes) return;
    auto entry = build_domain<D>(header, *bytes, session_options.template get<D>());
    if (!entry) {
      failure = std::move(entry).error();
      return;
    }
    model.domains.template get<D>() = std::move(*entry);
  });
  if (failure) return std::move(*failure);
  return model;
}

// Id and type must match on the same style; the right id with a type outside the set does not
// count.
bool has_style(const LoadedModel& model, StyleId style_id, const StyleTypeSet& types) {
  for (const CharacterMeta& character : model.metas) {
    for (const StyleMeta& style : character.styles) {
      if (style.id == style_id && types.contains(style.type)) return true;
    }
  }
  return false;
}

// Numbered items go first in ascending order and unnumbered ones last: orders none, 2, 1 become 1,
// 2, none. Ties, including two unnumbered items, keep their earlier sequence.
template <class T>
void stable_sort_by_order(std::vector<T>& items) {
  std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) {
    if (!a.order) return false;
    if (!b.order) return true;
    return *a.order < *b.order;
  });
}

}  // namespace

Status::Status(const Onnxruntime& rt, SessionOptionsMap session_options)
    : rt_(rt), session_options_(std::move(session_options)) {}

// Sessions are built between two locked sections, so other threads can use the loaded models
// meanwhile. The first check spares the build for a model that would be refused anyway; only the
// second one, made under the same lock as the insertion, is binding.
Result<void> Status::insert_loaded_model(const SharedLoadedModelHeader& header,
                                         const VoiceModelBytes& model_bytes,
                                         OnExistingVoiceModelId on_existing) {
  const bool allow_existing = on_existing != OnExistingVoiceModelId::Error;
  {
    std::lock_guard lock(mutex_);  // the check's warnings wait for the unlock
    QL_TRY(ensure_acceptable(loaded_models_, *header, allow_existing));
  }
  QL_TRY_ASSIGN(LoadedModel model, build_loaded_model(*header, model_bytes, session_options_));

  std::optional<LoadedModel> released;  // dropped after the lock is released
  {
    std::lock_guard lock(mutex_);
    // Another thread may have loaded this id or a clashing style during the build.
    QL_TRY(ensure_acceptable(loaded_models_, *header, allow_existing));
    if (loaded_models_.contains(header->id)) {
      switch (on_existing) {
        case OnExistingVoiceModelId::Reload:
          released = loaded_models_.insert_or_replace(header->id, std::move(model));
          break;
        case OnExistingVoiceModelId::Skip:
          // The stored model stays, and the one just built is put aside so that its sessions are
          // destroyed outside the lock.
          released = std::move(model);
          break;
        case OnExistingVoiceModelId::Error:
          internal_error("should have been rejected by `ensure_acceptable`");
      }
    } else {
      loaded_models_.insert_or_replace(header->id, std::move(model));
    }
  }
  return ok();
}

Result<void> Status::remove_loaded_model(VoiceModelId id) {
  // Declared outside the locked block, so the model's sessions are released after the mutex is
  // free.
  std::optional<LoadedModel> removed;
  {
    std::lock_guard lock(mutex_);
    removed = loaded_models_.remove(id);
  }
  if (!removed) return Error(errors::ModelNotFound{id});
  return ok();
}

bool Status::is_loaded_model(VoiceModelId id) const {
  std::lock_guard lock(mutex_);
  return loaded_models_.contains(id);
}

// Characters with the same speaker_uuid merge into one across models. The earliest loaded one
// supplies name, version and order; later ones add only their styles. Sorting waits until all
// styles are gathered, and works on copies, so the loaded models keep their own sequence.
std::vector<CharacterMeta> Status::collect_loaded_metas() const {
  std::lock_guard lock(mutex_);
  std::vector<CharacterMeta> merged;
  for (const auto& [id, model] : loaded_models_.entries()) {
    for (const CharacterMeta& character : model.metas) {
      auto it = std::find_if(merged.begin(), merged.end(), [&](const CharacterMeta& m) {
        return m.speaker_uuid == character.speaker_uuid;
      });
      if (it == merged.end()) {
        merged.push_back(character);
      } else {
        it->styles.insert(it->styles.end(), character.styles.begin(), character.styles.end());
      }
    }
  }
  for (CharacterMeta& character : merged) stable_sort_by_order(character.styles);
  stable_sort_by_order(merged);
  return merged;
}

// Takes the first model, in insertion order, that both provides domain D and has the style with a
// type D accepts. The inner voice id defaults to the style id's own number: style 5 gives inner
// voice 5 unless the domain's map has an entry for 5.
template <class D>
Result<StyleServing> Status::ids_for(StyleId style_id) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, model] : loaded_models_.entries()) {
    const auto& entry = model.domains.template get<D>();
    if (!entry || !has_style(model, style_id, D::kAcceptedStyleTypes)) continue;
    InnerVoiceId inner{style_id.value};
    if (entry->style_id_to_inner_voice_id) {
      auto found = entry->style_id_to_inner_voice_id->find(style_id);
      if (found != entry->style_id_to_inner_voice_id->end()) inner = found->second;
    }
    return StyleServing{id, inner};
  }
  return Error(errors::StyleNotFound{style_id, D::kAcceptedStyleTypes.to_vector()});
}

// The first model with this id as a talk style settles the answer, which is false if that model
// has no talk domain.
bool Status::has_talk_domain(StyleId style_id) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, model] : loaded_models_.entries()) {
    if (has_style(model, style_id, StyleTypeSet{StyleType::Talk})) {
      return model.domains.talk.has_value();
    }
  }
  return false;
}

template <class D>
SharedSessionCell session_cell_of(const LoadedModels& loaded, VoiceModelId model_id,
                                  typename D::Operation operation) {
  const LoadedModel* model = loaded.find(model_id);
  // An unloaded model gives null, an outcome callers must handle; a loaded model without the
  // domain is instead treated as a broken invariant.
  if (model == nullptr) return nullptr;
  const auto& entry = model->domains.template get<D>();
  if (!entry) {
    const std::string message = "missing session set for `" + std::string(D::kTypeName) +
                                "` (should be checked in `VoiceModelHeader::new` and `ids_for`)";
    internal_error(message.c_str());
  }
  return entry->cells[operation_index<D>(operation)];
}

template <class D>
SharedSessionCell Status::session_cell_of(VoiceModelId model_id,
                                          typename D::Operation operation) const {
  std::lock_guard lock(mutex_);
  return quorlith::session_cell_of<D>(loaded_models_, model_id, operation);
}

// The two lookups lock separately, so the model can be removed between them. The null cell that
// results is reported as StyleNotFound, just as if the model had been gone from the start.
template <class D>
Result<ServingSession> Status::session_for(StyleId style_id,
                                           typename D::Operation operation) const {
  QL_TRY_ASSIGN(StyleServing serving, ids_for<D>(style_id));
  SharedSessionCell cell = session_cell_of<D>(serving.model_id, operation);
  if (!cell) return Error(errors::StyleNotFound{style_id, D::kAcceptedStyleTypes.to_vector()});
  return ServingSession{serving.inner_voice_id, std::move(cell)};
}

std::string debug_text(const Status& status) {
  std::string models;
  {
    // Only tries the lock, so printing a Status never waits for another thread; if the lock is not
    // obtained, the models appear as `<locked>`.
    std::unique_lock lock(status.mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      models = "<locked>";
    } else {
      models = "{";
      bool first = true;
      for (const auto& entry : status.loaded_models_.entries()) {
        if (!first) models += ", ";
        first = false;
        models += "VoiceModelId(" + entry.first.value.to_string() + "): _";
      }
      models += "}";
    }
  }
  return "Status { rt: " + debug_text(status.rt_) + ", loaded_models: Mutex { data: " + models +
         ", poisoned: false, .. }, session_options: " + debug_text(status.session_options_) + " }";
}

// The member templates are defined in this source file, so other files can link only against the
// domains instantiated here. A new domain needs its own line below.
#define QL_INSTANTIATE_DOMAIN(D)                                                           \
  template Result<StyleServing> Status::ids_for<D>(StyleId) const;                         \
  template SharedSessionCell Status::session_cell_of<D>(VoiceModelId, D::Operation) const; \
  template Result<ServingSession> Status::session_for<D>(StyleId, D::Operation) const;     \
  template SharedSessionCell session_cell_of<D>(const LoadedModels&, VoiceModelId, D::Operation);
QL_INSTANTIATE_DOMAIN(TalkDomain)
QL_INSTANTIATE_DOMAIN(StreamingTalkDomain)
QL_INSTANTIATE_DOMAIN(SingingTeacherDomain)
QL_INSTANTIATE_DOMAIN(FrameDecodeDomain)
#undef QL_INSTANTIATE_DOMAIN

}  // namespace quorlith
