#pragma once

// The closable cell around the core object of a `Synthesizer` or `VoiceModelFile`:
// a reader-writer lock over the open object or the closed state. Calls take the
// read side without ever waiting; `close` takes the write side, waits for the calls
// in flight, puts the cell into the closed state and destroys the object.
//
//   auto cell = std::make_shared<Closable<Synthesizer>>(std::move(synth), "Synthesizer");
//   auto guard = cell->read();              // ValueError set when closing or closed
//   if (!guard) return nullptr;
//   (*guard)->tts(...);
//   cell->close_blocking(ClosingWait::WithoutGil);
//
// The asyncio flavour uses try_read() the same way inside its awaitables, and
// close_async() to be called back once the write side is its own.
//
// A stream keeps the read side for as long as it lives, with a hold that belongs to
// the thread that made it (not to a running call): a close from another thread waits
// for the hold, a close from that same thread does not (it could never end the wait).
//
//   std::optional<ReadHold> hold = cell->try_hold();   // nothing when closing or closed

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

// Who a hold or a close belongs to: a number of the calling thread, never reused.
using HoldOwner = std::uint64_t;
HoldOwner this_thread_owner();

// The lock of a cell. A read never waits: it fails while a writer holds the lock or
// waits for it. A writer gets the lock once the readers are gone, and the holds of
// owners other than its own. Thread-safe.
class ClosableLock {
 public:
  bool try_read();
  void release_read();

  // A read that belongs to `owner` until released; refused as try_read is.
  bool try_hold(HoldOwner owner);
  void release_hold(HoldOwner owner);

  // Takes the write side if it is free; otherwise registers a waiting writer (from
  // then on reads fail) and returns false: finish with wait_write(). The holds of
  // `owner` do not count.
  bool try_write_or_queue(HoldOwner owner = this_thread_owner());
  void wait_write(HoldOwner owner = this_thread_owner());
  // Takes the write side when it is free and then calls `acquired` (on the thread
  // that freed it, or on this one at once, with no lock of the cell held). Reads
  // fail from now on. Returns 0 when it was free at once, else a ticket for
  // withdraw_write. The holds of `owner` do not count (0: every hold counts).
  std::uint64_t write_async(std::function<void()> acquired, HoldOwner owner = 0);
  // Takes back a writer queued by write_async, so that reads succeed again. False
  // when the write side was handed to it meanwhile: the caller then holds it.
  bool withdraw_write(std::uint64_t ticket);
  // `failed`: the holder ended abruptly, which poisons the lock.
  void release_write(bool failed);

  bool poisoned() const;

 private:
  // Hands the write side to the next asynchronous writer, if it can; the caller
  // calls the returned function after unlocking.
  std::function<void()> grant_locked();
  // The holds of owners other than `owner`; with 0, every hold.
  std::size_t holds_except(HoldOwner owner) const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t readers_ = 0;
  std::vector<std::pair<HoldOwner, std::size_t>> holds_;  // owner, count
  bool writer_ = false;
  std::size_t waiting_writers_ = 0;
  struct AsyncWriter {
    std::uint64_t ticket;
    HoldOwner owner;
    std::function<void()> acquired;
  };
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

// A read of a cell's lock owned by something that lives on (a stream), released
// when it is dropped.
class ReadHold {
 public:
  ReadHold(std::shared_ptr<ClosableLock> lock, HoldOwner owner)
      : lock_(std::move(lock)), owner_(owner) {}
  ReadHold(ReadHold&& other) noexcept = default;
  ReadHold& operator=(ReadHold&&) = delete;
  ~ReadHold() {
    if (lock_) lock_->release_hold(owner_);
  }

 private:
  std::shared_ptr<ClosableLock> lock_;
  HoldOwner owner_;
};

template <class T>
class Closable {
 public:
  Closable(T value, const char* class_name)
      : value_(std::in_place, std::move(value)), class_name_(class_name) {}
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
    if (lock().try_read()) {
      try {
        data = value_ ? "Open(" + describe(*value_) + ")" : "Closed";
      } catch (...) {
        lock().release_read();
        throw;
      }
      lock().release_read();
    }
    if (flavour == Flavour::Asyncio) return "AsyncClosableLock { data: " + data + " }";
    return "ClosableLock { data: " + data +
           ", poisoned: " + (lock().poisoned() ? "true" : "false") + ", .. }";
  }

  class ReadGuard {
   public:
    ReadGuard(ReadGuard&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    ReadGuard& operator=(ReadGuard&&) = delete;
    ~ReadGuard() {
      if (cell_ != nullptr) cell_->lock_->release_read();
    }
    T& operator*() const { return *cell_->value_; }
    T* operator->() const { return &*cell_->value_; }

   private:
    friend class Closable;
    explicit ReadGuard(Closable* cell) : cell_(cell) {}
    Closable* cell_;
  };

  // The read side without waiting, or nothing with ValueError set: "The `X` is being
  // closed" while a close waits or runs, "The `X` is closed" after. Needs the GIL.
  std::optional<ReadGuard> read() {
    if (lock_->poisoned()) internal_error("poisoned lock: another task failed inside");
    if (!lock_->try_read()) {
      raise_value_error(being_closed_text(class_name_));
      return std::nullopt;
    }
    ReadGuard guard(this);
    if (!value_) {
      raise_value_error(closed_text(class_name_));
      return std::nullopt;
    }
    return std::optional<ReadGuard>(std::move(guard));
  }

  // The closing protocol of the blocking flavour. Waits for the calls in flight
  // without the GIL; WithoutGil releases it for the whole close, WithGil only for
  // that wait. The object is destroyed after the write side is given back, with the
  // GIL held. A second close does nothing. Needs the GIL.
  void close_blocking(ClosingWait wait) {
    if (is_closed()) return;  // even while streams of another thread still hold it
    std::optional<T> taken;
    if (wait == ClosingWait::WithoutGil) {
      ReleaseGil unlocked;
      taken = close_locked(false);
    } else {
      taken = close_locked(true);
    }
    taken.reset();
  }

  // The write side's part of closing, for the asyncio flavour once write_async has
  // called back: takes the object out (logging the closing line) and gives the write
  // side back. The caller destroys what it returns (on the worker pool).
  std::optional<T> take_and_release_write() {
    std::optional<T> taken;
    {
      log::HoldRecords held;  // the closing line is written after the release
      try {
        if (value_) {
          log_closing(class_name_);
          taken = std::move(value_);
          value_.reset();
        }
      } catch (...) {
        lock_->release_write(true);
        throw;
      }
      lock_->release_write(false);
    }
    return taken;
  }

  ClosableLock& lock() { return *lock_; }

  // Closed already (seen through a read, so never while a close holds the lock).
  bool is_closed() {
    if (!lock_->try_read()) return false;
    const bool closed = !value_;
    lock_->release_read();
    return closed;
  }

  // A read hold of the calling thread (or of `owner`), or nothing (no error set)
  // while the cell is being closed or is closed. It keeps the lock alive, not the
  // object.
  std::optional<ReadHold> try_hold(HoldOwner owner = this_thread_owner()) {
    if (lock_->poisoned() || !lock_->try_hold(owner)) return std::nullopt;
    ReadHold hold(lock_, owner);
    if (!value_) return std::nullopt;
    return std::optional<ReadHold>(std::move(hold));
  }

 private:
  std::optional<T> close_locked(bool release_gil_to_wait) {
    if (!lock_->try_write_or_queue()) {
      log_still_in_use(class_name_);
      if (release_gil_to_wait) {
        ReleaseGil unlocked;  // the holder may need the GIL to finish
        lock_->wait_write();
      } else {
        lock_->wait_write();
      }
    }
    if (lock_->poisoned()) {
      lock_->release_write(false);
      internal_error("poisoned lock: another task failed inside");
    }
    return take_and_release_write();
  }

  std::shared_ptr<ClosableLock> lock_ = std::make_shared<ClosableLock>();
  std::optional<T> value_;  // Closed when empty
  const char* class_name_;
};

}  // namespace quorlith::python
