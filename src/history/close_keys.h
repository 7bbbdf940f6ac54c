// Finds, for every comparison key, the other keys that reach the similarity
// cutoff when it is the key searched for.
//
// The result is exactly what comparing every pair would give. Keys are
// sorted by length and each is compared with the shorter ones on all cores;
// three upper bounds of the ratio rule out almost every pair cheaply:
//
//  - lengths: 2*min(la, lb)/T >= 0.9, that is 11*shorter >= 9*longer, so
//    only a window of lengths is visited;
//  - characters in common, C = (T - L1)/2 where L1 is the distance of the
//    two character-count vectors: 20*C >= 9*T, that is 10*L1 <= T, tested
//    with SIMD sums of absolute differences;
//  - bigrams in common, at least 7T/20 - 1 for a qualifying pair (see
//    bigrams_allow).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace mixlore::history {

struct CloseKey {
  std::uint32_t key;       // index into the keys given
  std::uint32_t matching;  // M of this key as the candidate
};

// For each of `keys` (distinct), the other keys whose ratio as the candidate
// against it qualifies, in no particular order.
std::vector<std::vector<CloseKey>> find_close_keys(const std::vector<std::string_view>& keys);

}  // namespace mixlore::history
