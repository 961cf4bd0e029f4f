#pragma once

// The closable cell around the core object of a `Synthesizer` or `VoiceModelFile`:
// a reader-writer lock over the open object or the closed state. Calls take a use
// (the read side) without ever waiting; `close` takes the write side, waits for the
// uses in flight, puts the cell into the closed state and lets the object go.
//
//   auto cell = std::make_shared<Closable<Synthesizer>>(std::move(synth), "Synthesizer");
//   auto guard = cell->read();              // ValueError set when closing or closed
//   if (!guard) return nullptr;
//   (*guard)->tts(...);
//   cell->close_blocking(ClosingWait::WithoutGil);
//
// Every use has an owner: the calling thread for a blocking call, the asyncio task
// (task_owner.h) for a coroutine, the thread or task that made a stream for its hold
// (a use of the lock alone, which outlives the call: `try_hold`). A close waits only
// for the uses of other owners that are not closing themselves: a close issued while
// its own thread or task is inside a call of the object (from a log handler, say)
// never waits for that call. New uses are refused at once; the object then stays
// alive for the calls in flight of its own owner, which complete normally, and goes
// with the last of them (a ReadGuard holds a reference to it).

#include <Python.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/log.h"
#include "python/api_flavour.h"
#include "python/exceptions.h"
#include "python/gil.h"

namespace quorlith::python {

inline constexpr const char* kPythonApiLogTarget = "quorlith_core_python_api";

// Who a use or a close belongs to: a number of a thread or an asyncio task, never
// reused.
using UseOwner = std::uint64_t;
UseOwner this_thread_owner();

// The lock of a cell. A use never waits: it fails while a close is under way. A
// close gets the write side once no use is left but those of its own owner and of
// owners that are closing too (whose uses cannot end before their close does).
// Thread-safe.
class ClosableLock {
 public:
  bool try_use(UseOwner owner);
  void release_use(UseOwner owner);

  // Whether a close of `owner` is under way (this owner's close entered again, from a
  // log handler of its own lines, say, has nothing to wait for).
  bool closing_by(UseOwner owner) const;

  // Registers a close of `owner` (from then on uses fail) and takes the write side if
  // it can; else returns false: finish with wait_write().
  bool try_write_or_queue(UseOwner owner);
  void wait_write(UseOwner owner);
  // Registers a close of `owner`, takes the write side when it can and then calls
  // `acquired` (on the thread that freed it, or on this one at once, with no lock of
  // the cell held). Returns 0 when it was taken at once, else a ticket for
  // withdraw_write.
  std::uint64_t write_async(std::function<void()> acquired, UseOwner owner);
  // Takes back a close queued by write_async, so that uses succeed again. False when
  // the write side was handed to it meanwhile: the caller then holds it.
  bool withdraw_write(std::uint64_t ticket);
  // Ends the close of `owner` that holds the write side; `failed`: it ended
  // abruptly, which poisons the lock.
  void release_write(UseOwner owner, bool failed);

  bool poisoned() const;

 private:
  struct Uses {
    UseOwner owner;
    std::size_t count;
  };
  struct AsyncWriter {
    std::uint64_t ticket;
    UseOwner owner;
    std::function<void()> acquired;
  };

  bool writable_by(UseOwner owner) const;
  void end_close(UseOwner owner);
  // Hands the write side to the next asynchronous close, if it can; the caller calls
  // the returned function after unlocking.
  std::function<void()> grant_locked();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Uses> uses_;
  std::vector<UseOwner> closers_;  // one entry per close under way, writer included
  bool writer_ = false;
  std::size_t blocking_waiters_ = 0;
  std::deque<AsyncWriter> async_writers_;
  std::uint64_t next_ticket_ = 1;
  bool poisoned_ = false;
};

// The texts of the being-closed and closed errors and of the close log lines.
std::string being_closed_text(const char* class_name);
std::string closed_text(const char* class_name);
void log_still_in_use(const char* class_name);
void log_closing(const char* class_name);

enum class ClosingWait { WithoutGil, WithGil };

// A use of a cell's lock alone, owned by something that lives on (a stream), given
// back when it is dropped.
class ReadHold {
 public:
  ReadHold(std::shared_ptr<ClosableLock> lock, UseOwner owner)
      : lock_(std::move(lock)), owner_(owner) {}
  ReadHold(ReadHold&& other) noexcept
      : lock_(std::exchange(other.lock_, nullptr)), owner_(other.owner_) {}
  ReadHold& operator=(ReadHold&&) = delete;
  ~ReadHold() {
    if (lock_) lock_->release_use(owner_);
  }

 private:
  std::shared_ptr<ClosableLock> lock_;
  UseOwner owner_;
};

template <class T>
class Closable {
 public:
  using Value = T;

  Closable(T value, const char* class_name)
      : value_(std::make_shared<T>(std::move(value))), class_name_(class_name) {}
  Closable(const Closable&) = delete;
  Closable& operator=(const Closable&) = delete;

  const char* class_name() const { return class_name_; }

  // The cell as its repr shows it. Blocking: "ClosableLock { data: Open(<describe(value)>),
  // poisoned: false, .. }"; asyncio: "AsyncClosableLock { data: Open(...) }" (no poison).
  // "Closed" once closed and "<locked>" while a close holds or awaits the write side.
  // Never waits; `describe` must not call Python.
  template <class Describe>
  std::string debug(Flavour flavour, Describe&& describe) {
    std::string data = "<locked>";
    const UseOwner owner = this_thread_owner();
    if (lock_->try_use(owner)) {
      try {
        data = value_ ? "Open(" + describe(*value_) + ")" : "Closed";
      } catch (...) {
        lock_->release_use(owner);
        throw;
      }
      lock_->release_use(owner);
    }
    if (flavour == Flavour::Asyncio) return "AsyncClosableLock { data: " + data + " }";
    return "ClosableLock { data: " + data +
           ", poisoned: " + (lock_->poisoned() ? "true" : "false") + ", .. }";
  }

  // A use of the open object; it keeps the object alive until it is dropped.
  class ReadGuard {
   public:
    ReadGuard(ReadGuard&& other) noexcept
        : lock_(std::exchange(other.lock_, nullptr)),
          value_(std::move(other.value_)),
          owner_(other.owner_) {}
    ReadGuard& operator=(ReadGuard&&) = delete;
    ~ReadGuard() { release(); }
    T& operator*() const { return *value_; }
    T* operator->() const { return value_.get(); }

    // Gives the use back; the object itself if this was its last reference (the cell
    // was closed meanwhile), for the caller to release where it should.
    std::shared_ptr<T> release_last() {
      release();
      std::shared_ptr<T> value = std::move(value_);
      if (value.use_count() != 1) value.reset();
      return value;
    }

   private:
    friend class Closable;
    ReadGuard(std::shared_ptr<ClosableLock> lock, std::shared_ptr<T> value, UseOwner owner)
        : lock_(std::move(lock)), value_(std::move(value)), owner_(owner) {}
    void release() {
      if (lock_) std::exchange(lock_, nullptr)->release_use(owner_);
    }

    std::shared_ptr<ClosableLock> lock_;
    std::shared_ptr<T> value_;
    UseOwner owner_;
  };

  // A use of `owner` without waiting, or nothing with ValueError set: "The `X` is
  // being closed" while a close waits or runs, "The `X` is closed" after. Needs the GIL.
  std::optional<ReadGuard> read(UseOwner owner = this_thread_owner()) {
    if (lock_->poisoned()) internal_error("poisoned lock: another task failed inside");
    if (!lock_->try_use(owner)) {
      raise_value_error(being_closed_text(class_name_));
      return std::nullopt;
    }
    ReadGuard guard(lock_, value_, owner);
    if (!guard.value_) {
      raise_value_error(closed_text(class_name_));
      return std::nullopt;
    }
    return std::optional<ReadGuard>(std::move(guard));
  }

  // The closing protocol of the blocking flavour, for the calling thread. Waits for the
  // uses of other threads without the GIL; WithoutGil releases it for the whole close,
  // WithGil only for that wait. The object goes after the write side is given back,
  // with the GIL held (or later, with the last call of this thread that still uses
  // it). A second close, or one entered again while this thread's close runs, does
  // nothing. Needs the GIL.
  void close_blocking(ClosingWait wait) {
    if (is_closed()) return;  // even while streams of another thread still hold it
    const UseOwner owner = this_thread_owner();
    if (lock_->closing_by(owner)) return;
    std::shared_ptr<T> taken;
    if (wait == ClosingWait::WithoutGil) {
      ReleaseGil unlocked;
      taken = close_locked(owner, false);
    } else {
      taken = close_locked(owner, true);
    }
    taken.reset();
  }

  // The write side's part of closing, for the asyncio flavour once write_async has
  // called back: takes the object out (logging the closing line) and gives the write
  // side back. What it returns is the last reference unless calls of the closing
  // owners still use the object (its use count tells, stable while they cannot run);
  // the caller lets it go (on the worker pool).
  std::shared_ptr<T> take_and_release_write(UseOwner owner) {
    std::shared_ptr<T> taken;
    {
      log::HoldRecords held;  // the closing line is written after the release
      try {
        if (value_) {
          log_closing(class_name_);
          taken = std::exchange(value_, nullptr);
        }
      } catch (...) {
        lock_->release_write(owner, true);
        throw;
      }
      lock_->release_write(owner, false);
    }
    return taken;
  }

  ClosableLock& lock() { return *lock_; }

  // Closed already (seen through a use, so never while a close is under way).
  bool is_closed() {
    const UseOwner owner = this_thread_owner();
    if (!lock_->try_use(owner)) return false;
    const bool closed = !value_;
    lock_->release_use(owner);
    return closed;
  }

  // A hold of `owner` (the calling thread by default), or nothing (no error set)
  // while the cell is being closed or is closed. It keeps the lock alive, not the
  // object.
  std::optional<ReadHold> try_hold(UseOwner owner = this_thread_owner()) {
    if (lock_->poisoned() || !lock_->try_use(owner)) return std::nullopt;
    ReadHold hold(lock_, owner);
    if (!value_) return std::nullopt;
    return std::optional<ReadHold>(std::move(hold));
  }

 private:
  std::shared_ptr<T> close_locked(UseOwner owner, bool release_gil_to_wait) {
    if (!lock_->try_write_or_queue(owner)) {
      log_still_in_use(class_name_);
      if (release_gil_to_wait) {
        ReleaseGil unlocked;  // the user may need the GIL to finish
        lock_->wait_write(owner);
      } else {
        lock_->wait_write(owner);
      }
    }
    if (lock_->poisoned()) {
      lock_->release_write(owner, false);
      internal_error("poisoned lock: another task failed inside");
    }
    return take_and_release_write(owner);
  }

  std::shared_ptr<ClosableLock> lock_ = std::make_shared<ClosableLock>();
  std::shared_ptr<T> value_;  // Closed when null; read and replaced only by a use or a close
  const char* class_name_;
};

}  // namespace quorlith::python
