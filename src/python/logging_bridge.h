#pragma once

// Forwards the core's log records to Python's `logging`: a record of target
// "quorlith_core::synthesizer" goes to the logger "quorlith_core.synthesizer".
// Records at debug level and above pass; trace records never reach Python. The
// Python logger and its effective level are cached per target for the life of the
// process (set logger levels before the first record of a target).
//
// Records may come from any thread; the bridge takes the GIL for each one. The core
// holds back the records written under its locks until the lock is released
// (log::LockedSection), so a handler that calls back into the library cannot
// deadlock with the section that wrote the record.

namespace quorlith::python {

// Start-up step 1. Throws InternalError when `logging` cannot be imported ("Failed
// to initialize python logging") or when a bridge was installed before.
void install_logging_bridge();

}  // namespace quorlith::python
