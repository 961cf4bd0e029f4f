/*
 * Compiles a user dictionary by running the dictionary compiler as a child process and turning its
 * fate into a CompileResult. dict_compiler_path() picks the program; compile_user_dict() opens a
 * view of the system dictionary, prepares arguments, redirections and signal state, then spawns
 * the child and waits for it. Errors before the child exists give NotStarted, except an unusable
 * dictionary directory, which gives Failed. Small owning classes release the C objects on every
 * return path.
 */
#include "open_jtalk/mecab/dict_compiler.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "open_jtalk/mecab/temp_file.h"
#include "openjtalk/mecab_dictionary_view.h"

extern char** environ;

namespace quorlith {
namespace {

// The directory of the binary that holds this function, or nothing.
std::string own_binary_directory() {
  Dl_info info{};
  // Looking up this function's own address finds the shared library or program it was linked into,
  // which for a Python extension is the module and not the interpreter.
  if (::dladdr(reinterpret_cast<void*>(&own_binary_directory), &info) == 0 ||
      info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return {};
  }
  // realpath() with a null buffer returns malloc'd memory, hence the free() deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(info.dli_fname, nullptr),
                                                       &std::free);
  // The main program may be named as it was started; the kernel knows it for sure.
  if (!resolved) resolved.reset(::realpath("/proc/self/exe", nullptr));
  if (!resolved) return {};
  std::string path = resolved.get();
  const std::size_t slash = path.rfind('/');
  // Cuts the file name off: "/opt/app/core.so" gives "/opt/app". A file directly under the root
  // gives an empty string, the same as not found.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Keeps the analyser facade's view of a dictionary directory for one compile.
class DictionaryView {
 public:
  // Initialized before open() is tried, so the destructor can clear the view whether or not
  // opening succeeded.
  DictionaryView() { MecabDictionaryView_initialize(&view_); }
  ~DictionaryView() { MecabDictionaryView_clear(&view_); }
  DictionaryView(const DictionaryView&) = delete;
  DictionaryView& operator=(const DictionaryView&) = delete;

  bool open(const std::string& dict_dir) {
    return MecabDictionaryView_open(&view_, dict_dir.c_str()) == 1;
  }
  const char* dicdir() const { return view_.dicdir; }

 private:
  MecabDictionaryView view_;
};

// Owns the list of file operations done in the child before the program starts. Destroyed only if
// its initialization succeeded; a failed one is reported through error() as ENOMEM.
class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  int error() const { return ok_ ? 0 : ENOMEM; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_;
};

// Same ownership scheme as SpawnActions, for the child's signal settings.
class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  int error() const { return ok_ ? 0 : ENOMEM; }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  bool ok_;
};

CompileResult not_started(const std::string& program, int error_number) {
  return {CompileOutcome::NotStarted,
          system_error_cause("failed to start `" + program + "`", error_number)};
}

}  // namespace

std::string dict_compiler_path(std::string_view explicit_path) {
  if (!explicit_path.empty()) return std::string(explicit_path);
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv(kDictCompilerEnv); env != nullptr && env[0] != '\0') {
    return env;
  }
  const std::string dir = own_binary_directory();
  // Without a known directory the program is looked for in the current one, as "./" plus its name.
  return (dir.empty() ? std::string(".") : dir) + "/" + kDictCompilerProgram;
}

CompileResult compile_user_dict(const std::string& program, const std::string& dict_dir,
                                const std::string& csv_path, const std::string& output_path) {
  // Declared first, so the view outlives the child: it is cleared only on return, after the wait.
  DictionaryView view;
  if (!view.open(dict_dir)) {
    return {CompileOutcome::Failed,
            make_cause("cannot open the dictionary directory `" + dict_dir + "`")};
  }
  // "-q" is left out: this compiler does not know it and refuses every call with it.
  std::vector<std::string> args = {"mecab-dict-index",
                                   "-d",
                                   view.dicdir(),
                                   "-u",
                                   output_path,
                                   "-f",
                                   "utf-8",
                                   "-t",
                                   "utf-8",
                                   csv_path};
  // posix_spawn() wants a null-terminated array of mutable C strings. These pointers refer into
  // `args`, which must not be changed or destroyed until the spawn call has returned.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  SpawnActions actions;
  if (int e = actions.error()) return not_started(program, e);
  // The child reads end-of-file instead of consuming the host's standard input.
  if (int e = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY,
                                                 0)) {
    return not_started(program, e);
  }
  if (int e = ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null",
                                                 O_WRONLY, 0)) {
    return not_started(program, e);
  }
  SpawnAttributes attributes;
  if (int e = attributes.error()) return not_started(program, e);
  // The child starts with no blocked signals and default handling of the ones a host
  // (such as Python) commonly ignores.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGCHLD);
  ::posix_spawnattr_setsigmask(attributes.get(), &none);
  ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
  ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  // Returns the error number directly instead of setting errno. It does not search PATH, so
  // `program` has to be a path; argv[0] stays "mecab-dict-index" whatever is run.
  if (int e = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(),
                            environ)) {
    return not_started(program, e);
  }
  int status = 0;
  // A signal handled by the host can interrupt the wait, which is then repeated. Other errors
  // leave the compile's result unknown, so they count as Failed.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return {CompileOutcome::Failed,
              system_error_cause("failed to wait for `" + program + "`", errno)};
    }
  }
  // Success needs a normal exit with status 0. A child killed by a signal has no exit status, so
  // the signal number is reported instead.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {CompileOutcome::Compiled, nullptr};
  const std::string what = WIFSIGNALED(status)
                               ? "ended with signal " + std::to_string(WTERMSIG(status))
                               : "ended with exit status " +
                                     std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return {CompileOutcome::Failed, make_cause("the dictionary compiler `" + program + "` " + what)};
}

}  // namespace quorlith
