// Whole numbers as decimal text, the way every file of the generator writes
// them: no sign, no grouping, zero-padded to a least number of digits.
#pragma once

#include <cstddef>
#include <string>

namespace mixlore::testing {

// Appends `value` in decimal, with leading zeros up to `min_digits` digits.
inline void append_number(std::string& out, unsigned long long value, std::size_t min_digits) {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (std::size_t i = n; i < min_digits; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

}  // namespace mixlore::testing
