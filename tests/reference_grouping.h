// A plain, literal implementation of the grouping rules, written for
// clarity and nothing else. The fast grouping must agree with it exactly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "history/grouping.h"
#include "text/text.h"

namespace mixlore::test::reference {

struct Fraction {
  std::size_t matching, total;  // ratio = 2*matching / total, 1 when total is 0
};

inline bool operator_less(const Fraction& x, const Fraction& y) {
  std::size_t xm = x.total == 0 ? 1 : x.matching * 2, xt = x.total == 0 ? 1 : x.total;
  std::size_t ym = y.total == 0 ? 1 : y.matching * 2, yt = y.total == 0 ? 1 : y.total;
  return xm * yt < ym * xt;
}

// Ratcliff/Obershelp, stated directly: the longest common block of
// non-popular characters (earliest in a, then in b), extended over equal
// neighbours, then the same on both sides of it.
inline std::size_t matching_characters(std::string_view a, std::string_view b) {
  std::set<char> popular;
  if (b.size() >= 200) {
    for (char c : b) {
      if (static_cast<std::size_t>(std::count(b.begin(), b.end(), c)) > b.size() / 100 + 1) {
        popular.insert(c);
      }
    }
  }
  struct Region {
    std::size_t alo, ahi, blo, bhi;
  };
  std::size_t total = 0;
  std::vector<Region> todo{{0, a.size(), 0, b.size()}};
  while (!todo.empty()) {
    Region r = todo.back();
    todo.pop_back();
    std::size_t bi = r.alo, bj = r.blo, size = 0;
    for (std::size_t i = r.alo; i < r.ahi; ++i) {
      for (std::size_t j = r.blo; j < r.bhi; ++j) {
        std::size_t k = 0;
        while (i + k < r.ahi && j + k < r.bhi && a[i + k] == b[j + k] && !popular.count(a[i + k]))
          ++k;
        if (k > size) {
          bi = i;
          bj = j;
          size = k;
        }
      }
    }
    while (bi > r.alo && bj > r.blo && a[bi - 1] == b[bj - 1]) {
      --bi;
      --bj;
      ++size;
    }
    while (bi + size < r.ahi && bj + size < r.bhi && a[bi + size] == b[bj + size]) ++size;
    if (size == 0) continue;
    total += size;
    if (r.alo < bi && r.blo < bj) todo.push_back({r.alo, bi, r.blo, bj});
    if (bi + size < r.ahi && bj + size < r.bhi)
      todo.push_back({bi + size, r.ahi, bj + size, r.bhi});
  }
  return total;
}

inline Fraction ratio(std::string_view a, std::string_view b) {
  return {matching_characters(a, b), a.size() + b.size()};
}

inline bool qualifies(const Fraction& f) { return f.total == 0 || 20 * f.matching >= 9 * f.total; }

// The keys of the best (at most 100) qualifying entries of `candidates`.
inline std::set<std::string> close_matches(const std::string& searched,
                                           const std::vector<std::string>& candidates) {
  std::vector<std::pair<Fraction, std::string>> scored;
  for (const std::string& candidate : candidates) {
    Fraction f = ratio(candidate, searched);
    if (qualifies(f)) scored.push_back({f, candidate});
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& x, const auto& y) {
    if (operator_less(y.first, x.first)) return true;
    if (operator_less(x.first, y.first)) return false;
    return x.second > y.second;
  });
  if (scored.size() > history::CLOSE_MATCH_CAP) scored.resize(history::CLOSE_MATCH_CAP);
  std::set<std::string> keys;
  for (const auto& entry : scored) keys.insert(entry.second);
  return keys;
}

// The grouping loop exactly as the rules state it.
inline std::vector<history::TitleGroup> group_titles(const std::vector<std::string_view>& titles,
                                                     const std::vector<std::string>& keys) {
  std::vector<bool> processed(titles.size(), false);
  std::vector<history::TitleGroup> groups;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (processed[i]) continue;
    std::vector<std::string> candidates;
    for (std::size_t t = 0; t < titles.size(); ++t) {
      if (!processed[t]) candidates.push_back(keys[t]);
    }
    std::set<std::string> matches = close_matches(keys[i], candidates);
    history::TitleGroup group;
    for (std::size_t t = 0; t < titles.size(); ++t) {
      if (!processed[t] && matches.count(keys[t])) group.members.push_back(t);
    }
    group.canonical = group.members.front();
    for (std::size_t m : group.members) {
      if (text::code_point_length(titles[m]) < text::code_point_length(titles[group.canonical])) {
        group.canonical = m;
      }
    }
    for (std::size_t m : group.members) processed[m] = true;
    groups.push_back(group);
  }
  return groups;
}

}  // namespace mixlore::test::reference
