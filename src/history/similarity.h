// The similarity ratio of two comparison keys: Ratcliff/Obershelp gestalt
// pattern matching, 2*M/T, where M counts the characters of the matching
// blocks and T is the sum of both lengths.
//
// The ratio is not symmetric: `a` is always the candidate and `b` the key
// searched for. When b has 200 characters or more, characters that occur in
// it more than len(b)/100 + 1 times are "popular": the longest block is
// sought among the other characters and then extended over equal neighbours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mixlore::history {

// A candidate qualifies at a ratio of at least 0.9: 20*M >= 9*T.
inline bool qualifies(std::size_t matching, std::size_t total) {
  return 20 * matching >= 9 * total;
}

// The searched key with what one search needs of it precomputed. Not safe
// for concurrent use: each thread makes its own.
class SearchedKey {
 public:
  explicit SearchedKey(std::string_view b);

  std::string_view text() const { return b_; }

  // M: the number of characters in the matching blocks of candidate `a`
  // against this key.
  std::size_t matching_characters(std::string_view a) const;

 private:
  struct Block {
    std::size_t i, j, size;
  };
  Block find_longest_match(std::string_view a, std::size_t alo, std::size_t ahi, std::size_t blo,
                           std::size_t bhi) const;

  std::string_view b_;
  std::array<bool, 256> popular_{};
  // Where each non-popular character stands in b, ascending: positions_ from
  // first_[c] to first_[c + 1].
  std::array<std::uint32_t, 257> first_{};
  std::vector<std::uint32_t> positions_;
  // Match lengths ending at (i, j) for the previous and the current row,
  // valid where the row's stamp is set: j indexes slot j + 1.
  mutable std::vector<std::uint32_t> length_[2], stamp_[2];
  mutable std::uint32_t row_serial_ = 0;
};

}  // namespace mixlore::history
