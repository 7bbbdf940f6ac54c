#include "history/similarity.h"

#include <algorithm>

namespace mixlore::history {

SearchedKey::SearchedKey(std::string_view b) : b_(b) {
  if (b.size() >= 200) {
    std::array<std::size_t, 256> counts{};
    for (unsigned char c : b) ++counts[c];
    std::size_t limit = b.size() / 100 + 1;
    for (std::size_t c = 0; c < 256; ++c) popular_[c] = counts[c] > limit;
  }
}

// The longest block of equal characters in a[alo, ahi) and b[blo, bhi) made
// of non-popular characters, earliest in a and then in b, extended over equal
// neighbours (which may be popular).
SearchedKey::Block SearchedKey::find_longest_match(std::string_view a, std::size_t alo,
                                                   std::size_t ahi, std::size_t blo,
                                                   std::size_t bhi) const {
  Block best{alo, blo, 0};
  std::size_t width = bhi - blo;
  previous_.assign(width + 1, 0);
  current_.resize(width + 1);
  current_[0] = 0;
  for (std::size_t i = alo; i < ahi; ++i) {
    unsigned char ai = static_cast<unsigned char>(a[i]);
    bool usable = !popular_[ai];
    for (std::size_t j = blo; j < bhi; ++j) {
      std::size_t k = 0;
      if (usable && static_cast<unsigned char>(b_[j]) == ai) {
        k = previous_[j - blo] + 1;
        if (k > best.size) best = {i + 1 - k, j + 1 - k, k};
      }
      current_[j - blo + 1] = k;
    }
    std::swap(previous_, current_);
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
