/*
 * Runs test code in another process, either by starting this executable again for one named case
 * or by forking the live process. For a named case the parent puts the name in the environment,
 * child_case() reads it back in the child, and the lines written by report() come back over a pipe
 * that stands in for the child's standard output. The parent drains the pipe before it reaps the
 * child. Forked children report through their exit status alone, which wait_for_child() turns into
 * text.
 */
#include "support/child_case.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quorlith::testing {

std::vector<std::string> run_child_case(const std::string& child_test, const std::string& name,
                                        const std::map<std::string, std::string>& env) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("QL_FAKE_ORT_") || entry.starts_with("QL_CHILD_CASE=")) continue;
    // The key is the text before the first '=', so with env {"A": "1"} an inherited "A=0" is
    // skipped and "A=1" is added below.
    if (env.contains(entry.substr(0, entry.find('=')))) continue;
    env_strings.push_back(entry);
  }
  env_strings.push_back("QL_CHILD_CASE=" + name);
  for (const auto& [key, value] : env) env_strings.push_back(key + "=" + value);
  // These pointers refer into env_strings, which must not change again before the spawn.
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + child_test;
  char* argv[] = {self.data(), filter.data(), nullptr};
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the read loop: while it is open, read()
  // never sees end of file and the loop would block.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    throw std::runtime_error("spawn");
  }
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  close(pipe_fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << output;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.starts_with("@@ ")) lines.push_back(line.substr(3));
    start = end + 1;
  }
  return lines;
}

std::optional<std::string> child_case() {
  const char* name = std::getenv("QL_CHILD_CASE");
  if (name == nullptr) return std::nullopt;
  return std::string(name);
}

void report(const std::string& line) {
  std::cout << "@@ " << line << std::endl;
}

pid_t fork_running(const std::function<int()>& body) {
  // Text still buffered here would be copied into the child and could be written twice.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  // The parent sees only the low eight bits of the result, so a body returning 256 reads as "exit
  // 0".
  if (pid == 0) _exit(body());
  return pid;
}

std::string wait_for_child(pid_t pid, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int wstatus = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    // waitpid() fails when pid is not a child still to be reaped, for example after an earlier
    // wait.
    if (done < 0) return "lost";
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends and leaves no zombie.
      waitpid(pid, &wstatus, 0);
      return "hang";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(wstatus)) return "exit " + std::to_string(WEXITSTATUS(wstatus));
  if (WIFSIGNALED(wstatus)) return "signal " + std::to_string(WTERMSIG(wstatus));
  return "status " + std::to_string(wstatus);
}

}  // namespace quorlith::testing
