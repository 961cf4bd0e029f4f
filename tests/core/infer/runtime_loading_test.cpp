// Loading the runtime library: the version check, retries after failures, the
// provider report and the "ql_bin" build check. The runtime loads once per
// process, so every case with the fake runtime runs in a child process of its
// own (this executable again, filtered to RuntimeLoadingChild.Run).

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "base/log.h"
#include "core/infer/runtimes/devices.h"
#include "core/infer/runtimes/onnxruntime.h"
#include "core/infer/session_builder.h"
#include "support/infer_support.h"
#include "support/lock_checked_sink.h"
#include "support/paths.h"

extern char** environ;

namespace quorlith {
namespace {

const std::string kFake = QL_FAKE_ORT;
constexpr const char* kTooOld = "。ONNX Runtimeはバージョン1.17以降でなくてはなりません";
constexpr const char* kTooNew =
    "。サポートされているONNX "
    "Runtimeのバージョンは1.29までなので、互換性の問題があるかもしれません";

// Runs one child case; returns the lines it reported ("@@ " stripped).
std::vector<std::string> run_child(const std::string& name,
                                   const std::map<std::string, std::string>& env) {
  // The child's environment starts as a copy of ours without the fake runtime's settings and the
  // case name. A variable exported in the shell or left by an outer child therefore cannot reach a
  // case that did not ask for it.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("QL_FAKE_ORT_") || entry.starts_with("QL_CHILD_CASE=")) continue;
    env_strings.push_back(entry);
  }
  env_strings.push_back("QL_CHILD_CASE=" + name);
  for (const auto& [key, value] : env) env_strings.push_back(key + "=" + value);
  // These pointers refer into the strings of env_strings, so they are collected after its last
  // push_back. A later one could move the strings and leave the pointers dangling.
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  // The link is followed in the spawned process before it changes its image, when it still names
  // this test binary. The strings are mutable because argv takes char* and not const char*.
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=RuntimeLoadingChild.Run";
  char* argv[] = {self.data(), filter.data(), nullptr};
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the write end of the pipe. gtest prints its banners there
  // too, which is why reported lines carry the "@@ " mark.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its own write end before reading. While it stays open the pipe has a
  // writer, and the read loop below would wait forever for the end of the output.
  close(pipe_fds[1]);
  if (spawned != 0) throw std::runtime_error("spawn");
  std::string output;
  char buffer[4096];
  // The output is drained before waitpid: a child that filled the pipe would block in its write,
  // and waiting for its exit first would then hang both sides.
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  close(pipe_fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this function
  // returns one. A child that crashed or had a failing check shows up here with its whole output
  // attached.
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << output;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    // A last line without a newline runs to the end of the output. With "a\n@@ OK" the second
    // round has start 2 and end 7, yields "OK", and start 8 then ends the loop.
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.starts_with("@@ ")) lines.push_back(line.substr(3));
    start = end + 1;
  }
  return lines;
}

// std::endl flushes after each line, so what was reported before a crash still reaches the parent.
void report(const std::string& line) {
  std::cout << "@@ " << line << std::endl;
}

// Writes either a single "OK", or an "ERR" line with the numeric error kind and message followed
// by one "CAUSE" line per cause. The parent tests address these lines by index, so a change here
// shifts their expectations.
void report_load(const Result<const Onnxruntime*>& result) {
  if (result) {
    report("OK");
    return;
  }
  report("ERR " + std::to_string(static_cast<int>(result.error().kind())) + " " +
         result.error().message());
  for (const std::string& cause : cause_messages(result.error())) report("CAUSE " + cause);
}

// ---- the child side ----------------------------------------------------------

TEST(RuntimeLoadingChild, Run) {
  // Without the variable this is an ordinary run of the whole test binary, and the case skips
  // itself. Loading the fake here would fill the process-wide cell that the RuntimeTest cases need
  // for the real library.
  const char* child_case = std::getenv("QL_CHILD_CASE");
  if (child_case == nullptr) GTEST_SKIP() << "runs only as a child of RuntimeLoadingTest";
  // The sink is in place before the first load, so a warning given during the load is printed
  // ahead of the "OK" line of that load.
  testing::LockCheckedSink sink(
      [](const log::Record& r) {
        if (r.level == log::Level::Warn) report("WARN " + std::string(r.message));
      },
      log::Level::Warn);
  const std::string name = child_case;
  if (name == "load") {
    report_load(load_runtime_once(kFake));
    report(loaded_runtime() != nullptr ? "LOADED" : "EMPTY");
  } else if (name == "retry") {
    // The order is the point of this case: a path that does not exist, then the fake, then the
    // real library, then the fake again. Each of the first two loads is followed by a look at the
    // cell.
    report_load(load_runtime_once("/nonexistent/libnothing.so"));
    report(loaded_runtime() != nullptr ? "LOADED" : "EMPTY");
    report_load(load_runtime_once(kFake));  // version 1.16.3: refused
    report(loaded_runtime() != nullptr ? "LOADED" : "EMPTY");
    auto real = load_runtime_once(testing::onnxruntime_path());
    report_load(real);
    auto again = load_runtime_once(kFake);
    // Compares the two pointers. "SAME" needs both loads to succeed and the later request for the
    // fake to return the instance already loaded from the real library.
    report(again && real && *again == *real ? "SAME" : "DIFFERENT");
    // Building a session shows that calls go through the real library, since the fake refuses to
    // create one.
    auto built = build_session(testing::model_bytes("predict_duration"), 0, DeviceSpec::cpu());
    report(built ? "BUILT" : "BUILD " + built.error()->message());
  } else if (name == "ql_bin") {
    report_load(load_runtime_once(kFake));
    // The order of the formats fixes the order of the lines: the parent expects the answer for
    // QlBin at index 1 and the one for Onnx at index 2.
    for (ModelFormat format : {ModelFormat::QlBin, ModelFormat::Onnx}) {
      auto built =
          build_session(testing::model_bytes("predict_duration", format), 0, DeviceSpec::cpu());
      report(built ? "BUILT" : "BUILD " + built.error()->message());
    }
  } else if (name == "providers") {
    auto rt = load_runtime_once(kFake);
    report_load(rt);
    auto devices = supported_devices(**rt);
    // One digit each for CPU, CUDA and DirectML, in that order: "101" means CPU and DirectML
    // without CUDA.
    report(std::string("DEVICES ") + (devices->cpu ? "1" : "0") + (devices->cuda ? "1" : "0") +
           (devices->dml ? "1" : "0"));
  }
}

// ---- the parent side ---------------------------------------------------------

std::string library_text(const std::string& version) {
  // The fixed tail of the message about a library. The text before it holds an address that
  // differs from run to run, so the tests compare from " from " onwards.
  return " from \"" + kFake + "\"`はバージョン" + version + "のONNX Runtimeです";
}

TEST(RuntimeLoadingTest, VersionTable) {
  struct Case {
    std::string version;
    std::string cause;  // empty: loads
    bool warns = false;
  };
  // A major version of 1 with a missing or unreadable minor part counts as too old, not as a parse
  // failure. The patch number plays no part: 1.29.9 loads silently, while 1.30.0 loads with a
  // warning. A higher major version is refused with a cause of its own.
  const std::vector<Case> cases = {
      {"1.16.3", library_text("1.16.3") + kTooOld},
      {"1", library_text("1") + kTooOld},
      {"1.abc", library_text("1.abc") + kTooOld},
      {"1.17.0", ""},
      {"1.29.9", ""},
      {"1.30.0", "", true},
      {"2.0.0", "invalid major version"},
      {"abc.1", "could not parse the version string"},
      {"1.\xff", "could not parse the version string"},  // not UTF-8
      {"", "could not parse the version string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version \"" + c.version + "\"");
    const auto lines = run_child("load", {{"QL_FAKE_ORT_VERSION", c.version}});
    ASSERT_FALSE(lines.empty());
    std::vector<std::string> warnings;
    for (const std::string& line : lines) {
      if (line.starts_with("WARN ")) warnings.push_back(line.substr(5));
    }
    if (c.cause.empty()) {
      // Counted from the end because a warning comes first. For 1.30.0 the lines are WARN, OK,
      // LOADED, so "OK" is at index 1; for 1.17.0 it is at index 0.
      EXPECT_EQ(lines[lines.size() - 2], "OK");
      EXPECT_EQ(lines.back(), "LOADED");
    } else {
      // A refused version gives exactly the error, one cause and the state of the cell. The count
      // also rules out a warning in addition to the refusal.
      ASSERT_EQ(lines.size(), 3u) << lines[0];
      EXPECT_EQ(lines[0], "ERR 2 ONNX Runtimeのロードまたは初期化ができませんでした");
      // Causes that name the library contain its address and are matched by their two ends; the
      // others are compared whole.
      if (c.cause.starts_with(" from ")) {
        EXPECT_TRUE(lines[1].starts_with("CAUSE `Library@0x")) << lines[1];
        EXPECT_TRUE(lines[1].ends_with(c.cause)) << lines[1];
      } else {
        EXPECT_EQ(lines[1], "CAUSE " + c.cause);
      }
      EXPECT_EQ(lines[2], "EMPTY");
    }
    if (c.warns) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_TRUE(warnings[0].starts_with("`Library@0x")) << warnings[0];
      EXPECT_TRUE(warnings[0].ends_with(library_text(c.version) + kTooNew)) << warnings[0];
    } else {
      // gtest evaluates the streamed part when the check fails, so warnings[0] is not touched
      // while the vector is empty.
      EXPECT_TRUE(warnings.empty()) << warnings[0];
    }
  }
}

// The nine lines are three for the missing file (error, cause, state), three for the refused fake,
// then the real load, the identity check and the build. The sixth line, "EMPTY", shows that a
// refusal does not block the next attempt.
TEST(RuntimeLoadingTest, FailedLoadsLeaveTheCellEmptyAndTheFirstSuccessWins) {
  const auto lines = run_child("retry", {{"QL_FAKE_ORT_VERSION", "1.16.3"}});
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_TRUE(lines[0].starts_with("ERR 2 ")) << lines[0];
  // The path at the start is what the test relies on; the rest of the cause is left open.
  EXPECT_TRUE(lines[1].starts_with("CAUSE /nonexistent/libnothing.so")) << lines[1];
  EXPECT_EQ(lines[2], "EMPTY");
  EXPECT_TRUE(lines[3].starts_with("ERR 2 ")) << lines[3];
  EXPECT_TRUE(lines[4].ends_with(kTooOld)) << lines[4];
  EXPECT_EQ(lines[5], "EMPTY");
  EXPECT_EQ(lines[6], "OK");
  EXPECT_EQ(lines[7], "SAME");
  EXPECT_EQ(lines[8], "BUILT");
}

// A load that fails after the function table was obtained publishes nothing:
// the retry with the real library then runs on the real library's table.
TEST(RuntimeLoadingTest, FailureAfterTheTableWasObtainedPublishesNothing) {
  const auto lines = run_child("retry", {{"QL_FAKE_ORT_ENV_FAIL", "1"}});
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[4], "CAUSE fake environment failure");
  EXPECT_EQ(lines[5], "EMPTY");
  EXPECT_EQ(lines[6], "OK");
  EXPECT_EQ(lines[7], "SAME");
  EXPECT_EQ(lines[8], "BUILT");
}

TEST(RuntimeLoadingTest, QlBinNeedsTheBuildPrefix) {
  const std::string refused = std::string("BUILD ") + kQlBinNotSupportedMessage;
  // The fake cannot create sessions, and its error lists the configuration entries it was given.
  // Getting this text thus proves that the format check was passed, and shows which entries the
  // builder added.
  const std::string fake_onnx = "BUILD fake runtime cannot create sessions (config: )";
  struct Case {
    std::string build_info;
    std::string ql_bin;
  };
  // The prefix has to stand at the very start, in the exact case and with its full wording.
  // Nothing needs to follow it, but what follows has to be valid UTF-8, or the build is refused as
  // well.
  const std::vector<Case> cases = {
      {"QUORLITH ORT Build Info: ",
       "BUILD fake runtime cannot create sessions (config: "
       "session.use_ql_bin=1)"},
      {"QUORLITH ORT Build Info: git-branch=main",
       "BUILD fake runtime cannot create sessions "
       "(config: session.use_ql_bin=1)"},
      {" QUORLITH ORT Build Info: ", refused},
      {"quorlith ort build info: ", refused},
      {"ORT Build Info: git-branch=main", refused},
      {"QUORLITH ORT Build Info: \xff", refused},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("build info \"" + c.build_info + "\"");
    const auto lines = run_child("ql_bin", {{"QL_FAKE_ORT_BUILD_INFO", c.build_info}});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "OK");
    EXPECT_EQ(lines[1], c.ql_bin);
    EXPECT_EQ(lines[2], fake_onnx);  // an "onnx" model gets no configuration entry
  }
}

TEST(RuntimeLoadingTest, SupportedDevicesFromTheProviderList) {
  // Names have to match exactly: the last row differs in case and by a trailing space, so CUDA is
  // not reported. CPU is reported even where the list lacks it, as in the fourth and fifth rows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"CPUExecutionProvider", "DEVICES 100"},
      {"CPUExecutionProvider,CUDAExecutionProvider", "DEVICES 110"},
      {"DmlExecutionProvider,CPUExecutionProvider", "DEVICES 101"},
      {"CUDAExecutionProvider,DmlExecutionProvider", "DEVICES 111"},
      {"cudaexecutionprovider,CUDAExecutionProvider ", "DEVICES 100"},
  };
  for (const auto& [providers, expected] : cases) {
    const auto lines = run_child("providers", {{"QL_FAKE_ORT_PROVIDERS", providers}});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], expected) << providers;
  }
}

// ---- the real runtime, in this process ----------------------------------------

TEST(RuntimeTest, RealRuntimeDevices) {
  const Onnxruntime& rt = testing::runtime();
  auto devices = supported_devices(rt);
  ASSERT_TRUE(devices);
  EXPECT_TRUE(devices->cpu);
  EXPECT_TRUE(devices->cuda);  // listed by this build, though it cannot be loaded
  EXPECT_FALSE(devices->dml);

  // Being listed by the library is not the same as being usable. CUDA is reported as supported
  // above, yet trying it out fails here. The wording depends on the machine, so the message just
  // has to be non-empty.
  auto cuda = test_gpu(GpuSpec::Cuda);
  ASSERT_FALSE(cuda);
  EXPECT_FALSE(cuda.error()->message().empty());
  EXPECT_FALSE(test_gpu(GpuSpec::Dml));

  // A GPU that cannot be used makes the build fail instead of falling back to the CPU without
  // notice.
  auto built =
      build_session(testing::model_bytes("predict_duration"), 0, DeviceSpec::gpu(GpuSpec::Cuda));
  EXPECT_FALSE(built);
  EXPECT_FALSE(
      build_session(testing::model_bytes("predict_duration"), 0, DeviceSpec::gpu(GpuSpec::Dml)));
}

TEST(RuntimeTest, RealRuntimeRefusesQlBin) {
  // Loads the runtime first: neither the support check nor build_session takes a runtime argument,
  // so they depend on the one already loaded in this process.
  testing::runtime();
  EXPECT_FALSE(runtime_supports_ql_bin());
  auto refused = build_session(testing::model_bytes("predict_duration", ModelFormat::QlBin), 0,
                               DeviceSpec::cpu());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error()->message(), kQlBinNotSupportedMessage);
  auto built = build_session(testing::model_bytes("predict_duration"), 0, DeviceSpec::cpu());
  ASSERT_TRUE(built);
  // These texts come from the built session and not from the declared signature, so they cover
  // reading names, element types and ranks back from the model.
  EXPECT_EQ(signature_text(built->inputs), "phoneme_list: int64_t[], speaker_id: int64_t[]");
  EXPECT_EQ(signature_text(built->outputs), "phoneme_length: float[]");
  EXPECT_FALSE(build_session(testing::model_bytes("not_a_model"), 0, DeviceSpec::cpu()));
}

TEST(RuntimeTest, SecondLoadReturnsTheSameInstance) {
  const Onnxruntime& rt = testing::runtime();
  // Once a runtime is loaded the name passed in no longer matters, so a file that does not exist
  // still gives a success. The pointer has to be the one from the first load.
  auto again = load_runtime_once("some-other-name.so");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, &rt);
  EXPECT_TRUE(debug_text(rt).starts_with("Onnxruntime(Inner { _lib: Library@0x"));
}

TEST(DevicesTest, AvailableGpusInKeyOrder) {
  // A default-constructed availability counts as usable; the other one carries a cause and has to
  // be left out of the list.
  const auto ok = DeviceAvailability{};
  const auto err = DeviceAvailability{DeviceAvailability::Kind::Err, make_cause("no"), nullptr};
  EXPECT_EQ(list_available_gpus({{GpuSpec::Cuda, err}, {GpuSpec::Dml, ok}}),
            std::vector<GpuSpec>{GpuSpec::Dml});
  // DirectML is inserted first but CUDA comes out first: the result follows the order of the keys,
  // not of insertion.
  EXPECT_EQ(list_available_gpus({{GpuSpec::Dml, ok}, {GpuSpec::Cuda, ok}}),
            (std::vector<GpuSpec>{GpuSpec::Cuda, GpuSpec::Dml}));
  EXPECT_TRUE(list_available_gpus({{GpuSpec::Cuda, err}, {GpuSpec::Dml, err}}).empty());
  EXPECT_EQ(list_gpu_specs(), (std::vector<GpuSpec>{GpuSpec::Cuda, GpuSpec::Dml}));
  EXPECT_EQ(recommended_library_filename(), "libquorlith_onnxruntime.so");
}

// The unit is the largest that leaves at least 1, in steps of 1024. 1536 / 1024 = 1.5 is printed
// with two decimals, whereas whole values such as 8 GiB and plain byte counts get none.
TEST(DevicesTest, MemorySizes) {
  EXPECT_EQ(format_memory_size(8.0 * 1024 * 1024 * 1024), "8 GiB");
  EXPECT_EQ(format_memory_size(3.94 * 1024 * 1024 * 1024), "3.94 GiB");
  EXPECT_EQ(format_memory_size(512), "512 B");
  EXPECT_EQ(format_memory_size(1536), "1.50 KiB");
  EXPECT_EQ(format_memory_size(0), "0 B");
}

TEST(DevicesTest, AdapterReportStartsWithItsHeader) {
  std::vector<std::pair<log::Level, std::string>> records;
  {
    // The sink lives in an inner scope, so it is gone before the records it collected are
    // examined.
    testing::LockCheckedSink sink(
        [&](const log::Record& r) { records.emplace_back(r.level, std::string(r.message)); },
        log::Level::Info);
    log_detected_gpus();
  }
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].first, log::Level::Info);
  EXPECT_EQ(records[0].second, "検出されたGPU (DirectMLにはGPU 0が使われます):");
  // Record 0 is the header, so adapter numbers trail the index by one: records[1] describes GPU 0.
  // On a machine without an adapter the loop does not run and the header alone passes.
  for (std::size_t i = 1; i < records.size(); ++i) {
    EXPECT_TRUE(records[i].second.starts_with("  GPU " + std::to_string(i - 1) + ": "));
  }
}

}  // namespace
}  // namespace quorlith
