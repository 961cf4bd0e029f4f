#pragma once

// Runs one case of a test in a child process: this executable again, filtered to
// the child test, with QL_CHILD_CASE naming the case and the given environment
// added, in place of variables of the same name (QL_FAKE_ORT_* variables of the
// parent are dropped). The child reports lines starting with "@@ "; those are
// returned without the prefix. A child that does not exit with status 0 fails the
// calling test.
//
//   TEST(FooChild, Run) { if (auto c = child_case()) { ...; report("OK"); } }
//   auto lines = run_child_case("FooChild.Run", "one", {{"QL_FAKE_ORT_CUDA", "ok"}});
//
// A copy of the running process made by fork(), for what a child of fork() sees:
//
//   pid_t pid = fork_running([] { return WorkerPool::shared().thread_count() == 0 ? 0 : 1; });
//   EXPECT_EQ(wait_for_child(pid, 60s), "exit 0");

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorlith::testing {

std::vector<std::string> run_child_case(const std::string& child_test, const std::string& name,
                                        const std::map<std::string, std::string>& env);
// The case this process runs as a child, if it is one.
std::optional<std::string> child_case();
void report(const std::string& line);

// Forks; the child runs `body` and ends at once with its result as exit status (no
// exit handlers, no destructors). Returns the child's pid; throws when fork() fails.
pid_t fork_running(const std::function<int()>& body);
// "exit N", "signal N", or "hang" (the child then killed) after `timeout`.
std::string wait_for_child(pid_t pid, std::chrono::seconds timeout);

}  // namespace quorlith::testing
