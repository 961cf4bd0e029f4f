/*
 * Pins the exact text the debug printers give for numbers, strings, records, collections and
 * locks. Tables pair an input with its expected text, while the record and container tests feed
 * one printer's output into another, so a change to the float or quoting rules shows up there too.
 * The lock tests print from a second thread while the first holds the lock, and join it before the
 * text is read.
 */
#include "base/debug_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorlith {
namespace {

TEST(DebugText, FloatForms) {
  // The digits are the shortest that read back as the same float, zero-padded: 1.0e13f is not
  // exactly ten trillion, yet prints as 10000000000000.0. Apart from zero, plain notation runs
  // from 0.0001 to just below 1e16; 0.00005 and 1e16 already take the exponent form, which has no
  // ".0".
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {1.0f, "1.0"},
      {0.1f, "0.1"},
      {24000.0f, "24000.0"},
      {-5.5f, "-5.5"},
      {0.0001f, "0.0001"},
      {0.00005f, "5e-5"},
      {0.00001f, "1e-5"},
      {1.0e13f, "10000000000000.0"},
      {1.0e16f, "1e16"},
      {1.5e16f, "1.5e16"},
      {9.0e15f, "9000000000000000.0"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(debug_f32(c.value), c.text) << c.text;
  }
  // Widening a float to double first would not do for debug_f32: 0.1f would then print as
  // 0.10000000149011612.
  EXPECT_EQ(debug_f64(0.1), "0.1");
  EXPECT_EQ(debug_f64(1e16), "1e16");
}

TEST(DebugText, QuotesAndEscapes) {
  const struct {
    // A std::string, so that the row built with an explicit length keeps its NUL byte; the quoted
    // form has it escaped and fits a C string.
    std::string text;
    const char* quoted;
  } cases[] = {
      {"", R"("")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\n\t\r", R"("\n\t\r")"},
      {std::string("\0", 1), R"("\0")"},
      {"\x01\x7f", R"("\u{1}\u{7f}")"},
      {"ハロー、世界", "\"ハロー、世界\""},
      {"\xe2\x80\x8b", R"("\u{200b}")"},  // zero-width space
      {"a\xff", "\"a\xef\xbf\xbd\""},     // invalid UTF-8 becomes U+FFFD
  };
  for (const auto& c : cases) {
    EXPECT_EQ(debug_quote(c.text), c.quoted) << c.quoted;
  }
}

TEST(DebugText, RecordForms) {
  EXPECT_EQ(DebugStruct("Closed").finish(), "Closed");
  // Field values are finished texts and go in verbatim: "24000" shows up without quotes.
  EXPECT_EQ(DebugStruct("PcmOptions")
                .field("volume_scale", debug_wrap("PositiveFinite", debug_f32(1.0f)))
                .field("output_sampling_rate", debug_wrap("SamplingRate", "24000"))
                .field("output_stereo", debug_text(false))
                .finish(),
            "PcmOptions { volume_scale: PositiveFinite(1.0), output_sampling_rate: "
            "SamplingRate(24000), output_stereo: false }");
  EXPECT_EQ(DebugStruct("Inner").field("a", "1").finish_non_exhaustive(), "Inner { a: 1, .. }");
  EXPECT_EQ(DebugTuple("Cpu").finish(), "Cpu");
  EXPECT_EQ(DebugTuple("InvalidAccentType").field("3").field("..=2").finish(),
            "InvalidAccentType(3, ..=2)");
  EXPECT_EQ(debug_wrap("Gpu", "Cuda"), "Gpu(Cuda)");
}

TEST(DebugText, CollectionForms) {
  EXPECT_EQ(debug_text(std::vector<int>{}), "[]");
  EXPECT_EQ(debug_text(std::vector<int>{1, -2}), "[1, -2]");
  // Elements are rendered by their own type's rule, so strings are quoted and escaped here, unlike
  // the ready-made texts given to field().
  EXPECT_EQ(debug_text(std::vector<std::string>{"a", "\""}), R"(["a", "\""])");
  EXPECT_EQ(debug_text(std::optional<int>{}), "None");
  EXPECT_EQ(debug_text(std::optional<std::uint32_t>{7}), "Some(7)");
  EXPECT_EQ(debug_text(std::optional<std::vector<float>>{{0.5f}}), "Some([0.5])");
  // Written with "b" first; std::map iterates in key order, hence "a" comes first in the text.
  const std::map<std::string, std::vector<int>> map = {{"b", {2}}, {"a", {}}};
  EXPECT_EQ(debug_text(map), R"({"a": [], "b": [2]})");
  // The callbacks decide how keys and values look: keys returned as they are lose their quotes,
  // and values can be hidden.
  EXPECT_EQ(debug_map(
                map, [](const std::string& k) { return k; },
                [](const auto&) { return std::string(kDebugHidden); }),
            "{a: _, b: _}");
  // Elements keep the order of the range passed in; nothing is sorted.
  EXPECT_EQ(debug_set(std::vector<std::string_view>{"Talk", "Sing"},
                      [](std::string_view s) { return std::string(s); }),
            "{Talk, Sing}");
  const int* none = nullptr;
  const int three = 3;
  EXPECT_EQ(debug_option_ptr(none), "None");
  EXPECT_EQ(debug_option_ptr(&three), "Some(3)");
}

TEST(DebugText, LockIsShownWithoutWaiting) {
  std::mutex lock;
  const std::vector<int> data = {1, 2};
  const auto show = [&] { return debug_text(data); };
  EXPECT_EQ(debug_mutex(lock, false, show), "Mutex { data: [1, 2], poisoned: false, .. }");
  EXPECT_EQ(debug_mutex(lock, true, show), "Mutex { data: [1, 2], poisoned: true, .. }");

  // Held by another thread: printing must not wait for it.
  std::string text;
  {
    // The printing is done by another thread because try_lock on a std::mutex the calling thread
    // already owns is undefined behaviour.
    std::lock_guard held(lock);
    // A printer that waited for the lock would hang the test at join(), since the lock is released
    // only after it.
    std::thread printer([&] { text = debug_mutex(lock, false, show); });
    printer.join();
  }
  EXPECT_EQ(text, "Mutex { data: <locked>, poisoned: false, .. }");
  // And the lock was left as it was found.
  EXPECT_TRUE(lock.try_lock());
  // Undoes the try_lock above; a mutex must not be destroyed while held.
  lock.unlock();

  std::shared_mutex rw;
  {
    std::shared_lock reader(rw);  // other readers do not hide the value
    EXPECT_EQ(debug_mutex(rw, false, show), "Mutex { data: [1, 2], poisoned: false, .. }");
  }
  {
    std::unique_lock writer(rw);
    std::thread printer([&] { text = debug_mutex(rw, false, show); });
    printer.join();
  }
  EXPECT_EQ(text, "Mutex { data: <locked>, poisoned: false, .. }");
}

TEST(DebugText, AsyncLockForm) {
  std::mutex lock;  // any lock with try_lock/unlock serves
  // This form has neither the poisoned flag nor the trailing "..".
  EXPECT_EQ(debug_async_mutex(lock, [] { return std::string("Closed"); }),
            "Mutex { data: Closed }");
  std::string text;
  {
    std::lock_guard held(lock);
    std::thread printer([&] { text = debug_async_mutex(lock, [] { return std::string("x"); }); });
    printer.join();
  }
  EXPECT_EQ(text, "Mutex { data: <locked> }");
}

TEST(DebugText, FlavourMarker) {
  EXPECT_EQ(debug_flavour_marker(kSingleTaskedTypePath),
            "Marker<quorlith_core::asyncs::SingleTasked>");
  EXPECT_EQ(debug_flavour_marker(kBlockingThreadPoolTypePath),
            "Marker<quorlith_core::asyncs::BlockingThreadPool>");
}

}  // namespace
}  // namespace quorlith
