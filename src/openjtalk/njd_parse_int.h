/* Decimal integers in word-list texts. */
#ifndef QUORLITH_OPENJTALK_NJD_PARSE_INT_H
#define QUORLITH_OPENJTALK_NJD_PARSE_INT_H

#include <limits.h>
#include <stddef.h>
#include <string.h>

/* The decimal integer at the start of the length bytes at str (sign allowed,
   trailing text ignored, no digits give 0), saturated to the int range. */
static inline int njd_parse_int_within(const char* str, size_t length) {
  const char* end = str + length;
  long long value = 0;
  int negative = 0;
  if (str < end && (*str == '+' || *str == '-')) negative = *str++ == '-';
  while (str < end && *str >= '0' && *str <= '9') {
    if (value <= (long long)INT_MAX + 1) value = value * 10 + (*str - '0');
    str++;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return (int)value;
}

/* njd_parse_int_within for a NUL-terminated text. */
static inline int njd_parse_int(const char* str) {
  return njd_parse_int_within(str, strlen(str));
}

#endif /* QUORLITH_OPENJTALK_NJD_PARSE_INT_H */
