// MeCab's dictionary compiler as a program of its own. The core runs it in a child
// process, because the compiler ends its process on bad input.
//
//   ql_mecab_dict_index -d <dicdir> -u <out.dic> -f utf-8 -t utf-8 <in.csv>
//
// Exits with the compiler's result (0 on success).

#include <mecab_library.h>

int main(int argc, char** argv) {
  return mecab_dict_index(argc, argv);
}
