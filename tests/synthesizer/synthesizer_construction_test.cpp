// Building a synthesizer: the device each mode ends on, the log lines of the GPU
// tests, and the per-operation session options. The real runtime offers CUDA but
// cannot load it; the other rows use the fake runtime, one child process per case
// (a process loads one runtime).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"
#include "core/infer/session_options.h"
#include "support/child_case.h"
#include "support/lock_checked_sink.h"
#include "support/paths.h"
#include "synthesizer/synth_support.h"
#include "synthesizer/synthesizer.h"

namespace quorlith {
namespace {

using testing::report;

// The reason reported for a device whose provider is missing from the runtime's list, as opposed
// to one that is offered but fails.
constexpr const char* kNotOffered = "現在ロードされているONNX Runtimeでは利用できません";
// Names the child test defined further down by suite and test; renaming that test means changing
// this string too.
constexpr const char* kChild = "SynthesizerConstructionChild.Run";

// The dictionary is loaded once per process, and each caller receives a copy of the analyzer.
OpenJtalk analyzer() {
  static const OpenJtalk shared = [] {
    auto created = OpenJtalk::create(testing::dict_dir());
    if (!created) throw std::runtime_error(created.error().message());
    return *created;
  }();
  return shared;
}

// What one construction logged, split so that a test can compare the synthesizer's own lines
// exactly and still notice records from elsewhere.
struct Captured {
  std::vector<std::string> lines;  // messages of the synthesizer's target
  std::vector<std::string> other_targets;
};

// Captures the records of one construction.
Result<Synthesizer> create_logged(const Onnxruntime& rt, SynthesizerOptions options,
                                  Captured* captured) {
  // The sink writes through `captured`, so the previous sink is restored before this function
  // returns and the caller's object can go away.
  auto previous =
      log::set_sink(testing::lock_checked([captured](const log::Record& r) {
                      // The sink also receives Debug records. Whatever isn't an Info record of the
                      // synthesizer goes to the other list, so a Debug record of its own would
                      // show up there too.
                      if (r.target == "quorlith_core::synthesizer" && r.level == log::Level::Info) {
                        captured->lines.emplace_back(r.message);
                      } else {
                        captured->other_targets.emplace_back(r.target);
                      }
                    }),
                    log::Level::Debug);
  auto created = Synthesizer::create(rt, analyzer(), options);
  log::set_sink(previous);
  return created;
}

// "talk Decode CPU 2" per operation, in domain and operation order.
std::vector<std::string> session_table(const Synthesizer& synth) {
  std::vector<std::string> rows;
  // The callback runs once per domain with a tag value; its type supplies the key, the operation
  // names and their count, while `options` holds one entry per operation.
  synth.status().session_options().for_each([&](auto domain, const auto& options) {
    using D = decltype(domain);
    for (std::size_t i = 0; i < D::kOperationCount; ++i) {
      rows.push_back(std::string(D::kKey) + " " + std::string(D::kOperationNames[i]) + " " +
                     std::string(display_device(options[i].device)) + " " +
                     std::to_string(options[i].cpu_num_threads));
    }
  });
  return rows;
}

// Eleven rows, of which only `Decode`, `RenderAudioSegment` and `SfDecode` follow the chosen
// device. The prediction models and the full intermediate stay on the CPU even in GPU mode. The
// order matters, because whole tables are compared.
std::vector<std::string> expected_table(const std::string& decoder_device, int threads) {
  const std::string t = " " + std::to_string(threads);
  return {"talk PredictDuration CPU" + t,
          "talk PredictIntonation CPU" + t,
          "talk Decode " + decoder_device + t,
          "streaming_talk PredictDuration CPU" + t,
          "streaming_talk PredictIntonation CPU" + t,
          "streaming_talk GenerateFullIntermediate CPU" + t,
          "streaming_talk RenderAudioSegment " + decoder_device + t,
          "singing_teacher PredictSingConsonantLength CPU" + t,
          "singing_teacher PredictSingF0 CPU" + t,
          "singing_teacher PredictSingVolume CPU" + t,
          "frame_decode SfDecode " + decoder_device + t};
}

// The adapter report's header, then whatever adapters the machine has.
void expect_adapter_report_first(const std::vector<std::string>& lines) {
  // The assertion leaves only this helper, so the calling test carries on after a failure here.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "検出されたGPU (DirectMLにはGPU 0が使われます):");
}

// The lines after the adapter report.
std::vector<std::string> after_adapters(const std::vector<std::string>& lines) {
  std::vector<std::string> rest;
  // Drops the header by position and the adapter rows by their indent, because their number
  // depends on the machine. `GPUをテストします:` has no indent and stays.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].starts_with("  GPU ")) rest.push_back(lines[i]);
  }
  return rest;
}

// ---- the real runtime -----------------------------------------------------------

TEST(SynthesizerConstruction, CpuModeTestsNothing) {
  Captured log;
  auto synth = create_logged(testing::real_runtime(), {AccelerationMode::Cpu, 3}, &log);
  ASSERT_TRUE(synth) << synth.error().message();
  expect_adapter_report_first(log.lines);
  // The single remaining line shows that no device was tried; a GPU test would have announced
  // itself first.
  EXPECT_EQ(after_adapters(log.lines), (std::vector<std::string>{"CPUを利用します"}));
  EXPECT_TRUE(log.other_targets.empty());
  EXPECT_FALSE(synth->is_gpu_mode());
  EXPECT_EQ(session_table(*synth), expected_table("CPU", 3));
  // Compares addresses: the synthesizer refers to the process-wide runtime rather than holding
  // another.
  EXPECT_EQ(&synth->onnxruntime(), &testing::real_runtime());
}

TEST(SynthesizerConstruction, AutoEndsOnTheCpuWhenCudaCannotLoad) {
  Captured log;
  auto synth = create_logged(testing::real_runtime(), {AccelerationMode::Auto, 0}, &log);
  ASSERT_TRUE(synth) << synth.error().message();
  const auto lines = after_adapters(log.lines);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "GPUをテストします:");
  // The reason CUDA fails to load differs between machines, so only the start of the line is
  // fixed, and the next check rules out success.
  EXPECT_TRUE(lines[1].starts_with("  * CUDA (device_id=0): ")) << lines[1];
  EXPECT_NE(lines[1], "  * CUDA (device_id=0): OK");
  // DirectML is still tried and reported after CUDA has failed, before the choice falls on the
  // CPU.
  EXPECT_EQ(lines[2], std::string("  * DirectML (device_id=0): ") + kNotOffered);
  EXPECT_EQ(lines[3], "CPUを利用します");
  EXPECT_FALSE(synth->is_gpu_mode());
  // The thread count 0 is passed on as it is, not replaced by a number of cores.
  EXPECT_EQ(session_table(*synth), expected_table("CPU", 0));
}

TEST(SynthesizerConstruction, GpuModeFailsWithTheReport) {
  Captured log;
  auto synth = create_logged(testing::real_runtime(), {AccelerationMode::Gpu, 0}, &log);
  // Unlike AUTO, GPU mode has no fallback: with no working device the construction itself fails.
  ASSERT_FALSE(synth);
  EXPECT_EQ(synth.error().kind(), ErrorKind::GpuSupport);
  const std::string message = synth.error().message();
  // The error repeats the test report, one `* ` row for each device without the log's indent and
  // with a newline after the last. CUDA's reason in the middle is left unchecked.
  const std::string head = "GPU機能をサポートすることができません:\n* CUDA (device_id=0): ";
  EXPECT_TRUE(message.starts_with(head)) << message;
  EXPECT_TRUE(message.ends_with(std::string("\n* DirectML (device_id=0): ") + kNotOffered + "\n"))
      << message;
  const auto lines = after_adapters(log.lines);
  // The heading and the two device rows; a fourth line would mean that a device had been chosen.
  ASSERT_EQ(lines.size(), 3u);  // no "を利用します" line
  EXPECT_EQ(lines[0], "GPUをテストします:");
}

TEST(SynthesizerConstruction, ThreadCountIsPassedToEverySession) {
  auto synth =
      Synthesizer::create(testing::real_runtime(), analyzer(), {AccelerationMode::Cpu, 65535});
  ASSERT_TRUE(synth);
  EXPECT_EQ(session_table(*synth), expected_table("CPU", 65535));
  EXPECT_TRUE(debug_text(*synth).starts_with("Synthesizer { status: Status { rt: "))
      << debug_text(*synth);
  EXPECT_TRUE(debug_text(*synth).ends_with(", use_gpu: false }"));
  EXPECT_TRUE(
      debug_text(*synth->shared()).starts_with("InnerRefWithoutTextAnalyzer { status: Status { "));
}

TEST(AccelerationMode, Texts) {
  EXPECT_EQ(acceleration_mode_from_text("AUTO"), AccelerationMode::Auto);
  EXPECT_EQ(acceleration_mode_from_text("CPU"), AccelerationMode::Cpu);
  EXPECT_EQ(acceleration_mode_from_text("GPU"), AccelerationMode::Gpu);
  // The match is exact, so lower case and empty text give no mode rather than a default.
  EXPECT_EQ(acceleration_mode_from_text("cpu"), std::nullopt);
  EXPECT_EQ(acceleration_mode_from_text(""), std::nullopt);
  EXPECT_EQ(acceleration_mode_text(AccelerationMode::Gpu), "GPU");
}

// ---- the fake runtime -----------------------------------------------------------

TEST(SynthesizerConstructionChild, Run) {
  // In an ordinary run there is no case name and the test skips itself. The parent starts it again
  // with a mode and an environment, then compares the reported lines in order.
  const auto name = testing::child_case();
  if (!name) GTEST_SKIP() << "runs only as a child of SynthesizerConstructionFake";
  auto rt = load_runtime_once(QL_FAKE_ORT);
  if (!rt) {
    report("LOAD " + rt.error().message());
    return;
  }
  // The parent passes only AUTO, CPU and GPU, all of which parse, so the mode is dereferenced
  // unchecked below.
  const auto mode = acceleration_mode_from_text(*name);
  Captured log;
  auto synth = create_logged(**rt, {*mode, 2}, &log);
  for (const std::string& line : after_adapters(log.lines)) report("LOG " + line);
  for (const std::string& target : log.other_targets) report("OTHER " + target);
  if (!synth) {
    std::string message = synth.error().message();
    // The error text spans several lines, but the parent compares line by line; with `|` for each
    // newline the message stays in one report.
    for (std::size_t at; (at = message.find('\n')) != std::string::npos;) {
      message.replace(at, 1, "|");
    }
    // The kind is reported as a number, so renumbering the error kinds changes the expected rows:
    // 1 for missing GPU support, 9 for an unreadable provider list.
    report("ERR " + std::to_string(static_cast<int>(synth.error().kind())) + " " + message);
    return;
  }
  report(std::string("GPU ") + (synth->is_gpu_mode() ? "true" : "false"));
  for (const std::string& row : session_table(*synth)) report("ROW " + row);
}

// One child run: the mode doubles as the case name, `env` steers the fake runtime, and `expected`
// lists the reported lines in order.
struct FakeCase {
  const char* mode;
  std::map<std::string, std::string> env;
  std::vector<std::string> expected;
};

// The 2 has to match the thread count the child constructs with.
std::vector<std::string> with_rows(std::vector<std::string> lines, const std::string& device) {
  for (const std::string& row : expected_table(device, 2)) lines.push_back("ROW " + row);
  return lines;
}

TEST(SynthesizerConstructionFake, Rows) {
  // The trailing spaces and newline are deliberate: the expected log row ends at `no device`, so
  // the reason has to be trimmed.
  const std::string cuda_fails = "CUDA failure: no device  \n";
  // An offered provider isn't yet a working one. This list sets what the fake runtime offers, and
  // the CUDA and DML variables set how trying each of them ends.
  const std::string both = "CPUExecutionProvider,CUDAExecutionProvider,DmlExecutionProvider";
  // With an empty environment neither GPU provider is offered, which tells AUTO's fallback apart
  // from GPU's error. The CPU case has a working CUDA on offer, to show that it is ignored without
  // a test.
  const std::vector<FakeCase> cases = {
      {"AUTO",
       {},
       with_rows(
           {"LOG GPUをテストします:", std::string("LOG   * CUDA (device_id=0): ") + kNotOffered,
            std::string("LOG   * DirectML (device_id=0): ") + kNotOffered, "LOG CPUを利用します",
            "GPU false"},
           "CPU")},
      {"GPU",
       {},
       {"LOG GPUをテストします:", std::string("LOG   * CUDA (device_id=0): ") + kNotOffered,
        std::string("LOG   * DirectML (device_id=0): ") + kNotOffered,
        std::string("ERR 1 GPU機能をサポートすることができません:|* CUDA (device_id=0): ") +
            kNotOffered + "|* DirectML (device_id=0): " + kNotOffered + "|"}},
      {"CPU",
       {{"QL_FAKE_ORT_PROVIDERS", both}, {"QL_FAKE_ORT_CUDA", "ok"}},
       with_rows({"LOG CPUを利用します", "GPU false"}, "CPU")},
      // CUDA offered but failing, DirectML working: DirectML.
      {"AUTO",
       {{"QL_FAKE_ORT_PROVIDERS", both},
        {"QL_FAKE_ORT_CUDA", cuda_fails},
        {"QL_FAKE_ORT_DML", "ok"}},
       with_rows({"LOG GPUをテストします:", "LOG   * CUDA (device_id=0): CUDA failure: no device",
                  "LOG   * DirectML (device_id=0): OK", "LOG DirectML (device_id=0)を利用します",
                  "GPU true"},
                 "DirectML (device_id=0)")},
      // Both working: CUDA, for the three decoders only.
      {"GPU",
       {{"QL_FAKE_ORT_PROVIDERS", both}, {"QL_FAKE_ORT_CUDA", "ok"}, {"QL_FAKE_ORT_DML", "ok"}},
       with_rows(
           {"LOG GPUをテストします:", "LOG   * CUDA (device_id=0): OK",
            "LOG   * DirectML (device_id=0): OK", "LOG CUDA (device_id=0)を利用します", "GPU true"},
           "CUDA (device_id=0)")},
      // Only CUDA offered, and working.
      {"AUTO",
       {{"QL_FAKE_ORT_PROVIDERS", "CPUExecutionProvider,CUDAExecutionProvider"},
        {"QL_FAKE_ORT_CUDA", "ok"}},
       with_rows({"LOG GPUをテストします:", "LOG   * CUDA (device_id=0): OK",
                  std::string("LOG   * DirectML (device_id=0): ") + kNotOffered,
                  "LOG CUDA (device_id=0)を利用します", "GPU true"},
                 "CUDA (device_id=0)")},
      // The provider list cannot be read: AUTO does not fall back to the CPU.
      {"AUTO",
       {{"QL_FAKE_ORT_PROVIDERS_FAIL", "1"}},
       {"LOG GPUをテストします:",
        "ERR 9 サポートされているデバイス情報取得中にエラーが発生しました"}},
  };
  // A fresh process for each row gives it its own runtime and environment, so no row can affect
  // the next.
  for (const FakeCase& c : cases) {
    EXPECT_EQ(testing::run_child_case(kChild, c.mode, c.env), c.expected) << c.mode;
  }
}

}  // namespace
}  // namespace quorlith
