/* The MeCab library's own C interface. Our facade header is also named
   mecab.h and comes first on the include path, so the library's header is
   reached with #include_next from here. Include this header with angle
   brackets. */
#ifndef QUORLITH_OPENJTALK_MECAB_LIBRARY_H
#define QUORLITH_OPENJTALK_MECAB_LIBRARY_H

#pragma GCC system_header
#include_next <mecab.h>

#endif /* QUORLITH_OPENJTALK_MECAB_LIBRARY_H */
