#pragma once

// One model run as every road performs it: the operation's named inputs (whose
// building may have failed), the flavour's run (session_run.h), the conversion of its
// outputs (operation_io.h), then `check` of the converted array (a Result). A failure
// of the inputs, the run or the conversion is a RunModel error with the failure as its
// source; `note`, when given, goes on every RunModel error of the four steps.
//
//   return run_operation<Flavour>(std::move(serving.cell), make_decode_inputs({...}),
//                                 {cancellable}, convert_decode_output,
//                                 [](ArrayF32 wave) -> Result<std::vector<float>> { ... });
//   return run_operation<Flavour>(std::move(prepared), {}, convert, check);  // a PreparedRun
//
// SingleTasked gives the checked Result on the calling thread; BlockingThreadPool a Task
// whose conversion and check run on the pool thread the run completes on.

#include <type_traits>
#include <utility>
#include <vector>

#include "asyncs/flavour.h"
#include "base/result.h"
#include "core/infer/infer_error.h"
#include "core/infer/named_inputs.h"
#include "core/infer/ndarray.h"
#include "core/infer/session_cell.h"
#include "core/infer/session_run.h"

namespace quorlith {

// A run about to be made, as a road's first step leaves it: the session and the inputs
// built for it.
struct PreparedRun {
  SharedSessionCell cell;
  CauseOr<NamedInputs> inputs{NamedInputs{}};
};

struct RunSettings {
  // Worker-pool flavour: a run that abandoning the call stops (session_run.h).
  bool cancellable = false;
  const char* note = nullptr;
};

template <class Flavour, class Array, class Check>
auto run_operation(SharedSessionCell cell, CauseOr<NamedInputs> inputs, RunSettings settings,
                   CauseOr<Array> (*convert)(std::vector<OutputTensor>), Check check)
    -> asyncs::InFlavour<Flavour, std::invoke_result_t<Check&, Array>> {
  using Checked = std::invoke_result_t<Check&, Array>;
  const char* note = settings.note;
  if (!inputs) return Flavour::ready(Checked(run_model_error(std::move(inputs).error(), note)));
  return Flavour::then(
      run_model<Flavour>(RunRequest{std::move(cell), std::move(*inputs)}, settings.cancellable),
      [note, convert, check = std::move(check)](RunResult outputs) mutable -> Checked {
        if (!outputs) return run_model_error(std::move(outputs).error(), note);
        CauseOr<Array> converted = convert(std::move(*outputs));
        if (!converted) return run_model_error(std::move(converted).error(), note);
        Checked checked = check(std::move(*converted));
        if (!checked) return with_run_model_note(std::move(checked).error(), note);
        return checked;
      });
}

template <class Flavour, class Array, class Check>
auto run_operation(PreparedRun run, RunSettings settings,
                   CauseOr<Array> (*convert)(std::vector<OutputTensor>), Check check) {
  return run_operation<Flavour>(std::move(run.cell), std::move(run.inputs), settings, convert,
                                std::move(check));
}

}  // namespace quorlith
