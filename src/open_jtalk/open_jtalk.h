#pragma once

// The text analyzer's hold on the front end: one dictionary directory, and the
// front end's records behind one lock. Copies share one analyzer; the records are
// released when the last copy goes.
//
//   QL_TRY_ASSIGN(OpenJtalk analyzer, OpenJtalk::create(dict_dir));
//   auto labels = analyzer.text_to_full_context_labels("こんにちは");
//
// Thread-safe: runs of one analyzer take turns on the lock; different analyzers
// run side by side.

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "asyncs/core_mutex.h"
#include "base/error.h"
#include "base/result.h"
#include "open_jtalk/label_record.h"
#include "open_jtalk/open_jtalk_error.h"
#include "open_jtalk/resources.h"

namespace quorlith {

// The normaliser's output buffer, terminator included.
inline constexpr std::size_t kNormalizedTextCapacity = 8192;

class OpenJtalk {
 public:
  // Loads the system dictionary. A failure logs the load error at error level and
  // gives NotLoadedOpenjtalkDict.
  static Result<OpenJtalk> create(std::string dict_dir);

  const std::string& dict_dir() const { return inner_->dict_dir; }

  // One complete front-end run over `text` (normalisation, analysis, word-list
  // passes, labels) under the lock. Fails with an OpenjtalkFunctionError naming the
  // front-end function that failed, or with the refusal of a text holding NUL.
  CauseOr<std::vector<std::string>> text_to_full_context_labels(std::string_view text) const;

  // The same run, handing the label lines to `f(const char* const* lines, int count)`
  // still under the lock, without copying them (a missing line is null). Fails as
  // above, before `f` is called.
  template <class F>
  CauseOr<void> with_full_context_labels(std::string_view text, F&& f) const {
    return with_resources([&](Resources& r) -> CauseOr<void> {
      QL_TRY(run_front_end(r, text));
      CauseOr<LabelLines> lines = write_label_lines(r);
      if (!lines) return std::move(lines).error();
      std::forward<F>(f)(static_cast<const char* const*>(lines->lines), lines->count);
      return {};
    });
  }

  // The same run, handing the accent phrases of the label lines instead of the
  // lines to `on_phrases(LabelPhrases)` under the lock (the phoneme texts belong to
  // the analyzer). A label left to its line records (see
  // JPCommonLabel_make_phrase_records) gives them to
  // `on_records(std::span<const LabelRecord>)` instead, and a label that only its
  // lines stand for (see JPCommonLabel_make_records) its lines to `on_lines`, as above.
  template <class P, class R, class L>
  CauseOr<void> with_label_records(std::string_view text, P&& on_phrases, R&& on_records,
                                   L&& on_lines) const {
    return with_resources([&](Resources& r) -> CauseOr<void> {
      QL_TRY(run_front_end(r, text));
      if (std::optional<LabelPhrases> phrases = make_label_phrases(r)) {
        std::forward<P>(on_phrases)(*phrases);
        return {};
      }
      if (std::span<const LabelRecord> records = make_label_records(r); !records.empty()) {
        std::forward<R>(on_records)(records);
        return {};
      }
      CauseOr<LabelLines> lines = write_label_lines(r);
      if (!lines) return std::move(lines).error();
      std::forward<L>(on_lines)(static_cast<const char* const*>(lines->lines), lines->count);
      return {};
    });
  }

  // Runs `f(Resources&)` under the lock (for reloading the analyser dictionary).
  template <class F>
  std::invoke_result_t<F, Resources&> with_resources(F&& f) const {
    std::lock_guard guard(inner_->mutex);  // records wait for the unlock
    PoisonOnThrow poison(inner_->poisoned);
    return std::forward<F>(f)(inner_->resources);
  }

  // OpenJtalk { resources: Mutex { data: Resources { mecab: _, njd: _, jpcommon: _ },
  // poisoned: false, .. }, dict_dir: "..." }; never waits for the lock.
  friend std::string debug_text(const OpenJtalk& analyzer);

 private:
  struct LabelLines {
    char** lines;
    int count;
  };
  // The front end over `text` up to the label's records, without its lines.
  static CauseOr<void> run_front_end(Resources& r, std::string_view text);
  // The lines of the label of the last run, valid until the next run.
  static CauseOr<LabelLines> write_label_lines(Resources& r);
  // The records of those lines in r.label_records(), or none for a label that
  // only its lines stand for.
  static std::span<const LabelRecord> make_label_records(Resources& r);
  // The phrases of those lines in r.label_phrases() and r.label_moras(), or none for
  // a label left to its line records.
  static std::optional<LabelPhrases> make_label_phrases(Resources& r);

  struct Inner {
    explicit Inner(std::string dir) : dict_dir(std::move(dir)) {}
    std::string dict_dir;
    mutable CoreMutex mutex;
    std::atomic<bool> poisoned = false;  // a run ended by an exception while holding the lock
    Resources resources;
  };

  // Marks the lock poisoned when its scope is left by an exception.
  class PoisonOnThrow {
   public:
    explicit PoisonOnThrow(std::atomic<bool>& flag)
        : flag_(flag), exceptions_(std::uncaught_exceptions()) {}
    ~PoisonOnThrow() {
      if (std::uncaught_exceptions() > exceptions_) flag_ = true;
    }

   private:
    std::atomic<bool>& flag_;
    int exceptions_;
  };

  explicit OpenJtalk(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}

  std::shared_ptr<Inner> inner_;
};

}  // namespace quorlith
