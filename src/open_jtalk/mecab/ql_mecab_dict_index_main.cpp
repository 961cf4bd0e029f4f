// MeCab's dictionary compiler as a program of its own. The core runs it in a child
// process, because the compiler ends its process on bad input.
//
//   ql_mecab_dict_index -d <dicdir> -u <out.dic> -f utf-8 -t utf-8 <in.csv>
//
// Exits with the compiler's result (0 on success).

#include <sys/resource.h>

#include "openjtalk/mecab_library.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  // A crash of the compiler on bad input must not leave a core file behind.
  const struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
#ifdef __linux__
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif

  const int result = mecab_dict_index(argc, argv);
  std::cout.flush();
  std::fflush(nullptr);
  // Ends at once: what the compiler still holds dies with the process, and the exit-time
  // leak check of sanitizer builds would otherwise turn a good compile into a failure.
  std::_Exit(result);
}
