#pragma once

namespace quorlith {

// The options of one synthesis.
struct SynthesisOptions {
  // Add the rising mora to interrogative phrases.
  bool enable_interrogative_upspeak = true;
  // Worker-pool flavour: run the talk decoder as the runtime's asynchronous run,
  // stopped when the call is cancelled. Every other run is not cancellable.
  bool cancellable = false;
};

}  // namespace quorlith
