// MeCab's dictionary compiler as a program of its own. The core runs it in a child
// process, because the compiler ends its process on bad input.
//
//   ql_mecab_dict_index -d <dicdir> -u <out.dic> -f utf-8 -t utf-8 <in.csv>
//
// Exits with the compiler's result (0 on success).

#include <mecab_library.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  const int result = mecab_dict_index(argc, argv);
  std::cout.flush();
  std::fflush(nullptr);
  // Ends at once: what the compiler still holds dies with the process, and the exit-time
  // leak check of sanitizer builds would otherwise turn a good compile into a failure.
  std::_Exit(result);
}
