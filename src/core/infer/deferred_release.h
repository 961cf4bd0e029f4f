#pragma once

#include <memory>

namespace quorlith {

// Drops `object` on a background thread. For references that must not be
// released where they are let go, e.g. a session inside its own run's callback,
// which runs on that session's thread pool. A child made by fork() releases on a
// thread of its own; what its parent had queued is never released there.
void release_later(std::shared_ptr<void> object);

}  // namespace quorlith
