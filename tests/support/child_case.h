#pragma once

// Runs one case of a test in a child process: this executable again, filtered to
// the child test, with QL_CHILD_CASE naming the case and the given environment
// added (QL_FAKE_ORT_* variables of the parent are dropped). The child reports
// lines starting with "@@ "; those are returned without the prefix. A child
// that does not exit with status 0 fails the calling test.
//
//   TEST(FooChild, Run) { if (auto c = child_case()) { ...; report("OK"); } }
//   auto lines = run_child_case("FooChild.Run", "one", {{"QL_FAKE_ORT_CUDA", "ok"}});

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

}  // namespace quorlith::testing
