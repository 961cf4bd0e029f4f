/* The MeCab library's own C interface. The front end's headers are included by
   their folder (openjtalk/mecab.h is our facade), so <mecab.h> is the library's. */
#ifndef QUORLITH_OPENJTALK_MECAB_LIBRARY_H
#define QUORLITH_OPENJTALK_MECAB_LIBRARY_H

#pragma GCC system_header
#include <mecab.h>

#endif /* QUORLITH_OPENJTALK_MECAB_LIBRARY_H */
