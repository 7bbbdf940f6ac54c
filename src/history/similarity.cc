#include "history/similarity.h"

#include <algorithm>

namespace mixlore::history {

SearchedKey::SearchedKey(std::string_view b) : b_(b) {
  std::array<std::uint32_t, 256> counts{};
  for (unsigned char c : b) ++counts[c];
  if (b.size() >= 200) {
    std::size_t limit = b.size() / 100 + 1;
    for (std::size_t c = 0; c < 256; ++c) popular_[c] = counts[c] > limit;
  }
  for (std::size_t c = 0; c < 256; ++c) first_[c + 1] = first_[c] + (popular_[c] ? 0 : counts[c]);
  positions_.resize(first_[256]);
  std::array<std::uint32_t, 256> fill;
  std::copy(first_.begin(), first_.end() - 1, fill.begin());
  for (std::size_t j = 0; j < b.size(); ++j) {
    auto c = static_cast<unsigned char>(b[j]);
    if (!popular_[c]) positions_[fill[c]++] = static_cast<std::uint32_t>(j);
  }
  for (int r = 0; r < 2; ++r) {
    length_[r].assign(b.size() + 1, 0);
    stamp_[r].assign(b.size() + 1, 0);
  }
}

// The longest block of equal characters in a[alo, ahi) and b[blo, bhi) made
// of non-popular characters, earliest in a and then in b, extended over equal
// neighbours (which may be popular). Only the positions where a[i] occurs in
// b are visited.
SearchedKey::Block SearchedKey::find_longest_match(std::string_view a, std::size_t alo,
                                                   std::size_t ahi, std::size_t blo,
                                                   std::size_t bhi) const {
  Block best{alo, blo, 0};
  std::uint32_t previous_row = 0;  // no row yet: no stamp matches
  for (std::size_t i = alo; i < ahi; ++i) {
    const std::uint32_t row = ++row_serial_;
    std::vector<std::uint32_t>& length = length_[row & 1];
    std::vector<std::uint32_t>& stamp = stamp_[row & 1];
    const std::vector<std::uint32_t>& previous_length = length_[(row & 1) ^ 1];
    const std::vector<std::uint32_t>& previous_stamp = stamp_[(row & 1) ^ 1];
    auto c = static_cast<unsigned char>(a[i]);
    const std::uint32_t* begin = positions_.data() + first_[c];
    const std::uint32_t* end = positions_.data() + first_[c + 1];
    for (const std::uint32_t* p = std::lower_bound(begin, end, blo); p != end && *p < bhi; ++p) {
      std::size_t j = *p;
      std::size_t k = 1;
      if (j > blo && previous_stamp[j] == previous_row && previous_row != 0)
        k = previous_length[j] + 1;
      length[j + 1] = static_cast<std::uint32_t>(k);
      stamp[j + 1] = row;
      if (k > best.size) best = {i + 1 - k, j + 1 - k, k};
    }
    previous_row = row;
  }
  while (best.i > alo && best.j > blo && a[best.i - 1] == b_[best.j - 1]) {
    --best.i;
    --best.j;
    ++best.size;
  }
  while (best.i + best.size < ahi && best.j + best.size < bhi &&
         a[best.i + best.size] == b_[best.j + best.size]) {
    ++best.size;
  }
  return best;
}

std::size_t SearchedKey::matching_characters(std::string_view a) const {
  struct Region {
    std::size_t alo, ahi, blo, bhi;
  };
  std::size_t matching = 0;
  std::vector<Region> pending{{0, a.size(), 0, b_.size()}};
  while (!pending.empty()) {
    Region r = pending.back();
    pending.pop_back();
    Block m = find_longest_match(a, r.alo, r.ahi, r.blo, r.bhi);
    if (m.size == 0) continue;
    matching += m.size;
    if (r.alo < m.i && r.blo < m.j) pending.push_back({r.alo, m.i, r.blo, m.j});
    if (m.i + m.size < r.ahi && m.j + m.size < r.bhi) {
      pending.push_back({m.i + m.size, r.ahi, m.j + m.size, r.bhi});
    }
  }
  return matching;
}

}  // namespace mixlore::history
