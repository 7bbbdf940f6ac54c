#include "history/predecessors.h"

#include <algorithm>

namespace mixlore::history {

// Walking the keys in order appends every list in key order; the stable
// sort by count then keeps that order among equal counts.
PredecessorIndex::PredecessorIndex(const OrderedMap<OrderedMap<std::int64_t>>& graph) {
  for (std::size_t key = 0; key < graph.size(); ++key) {
    for (const auto& [next, count] : graph.entry(key).second) {
      index_[next].push_back({key, count});
    }
  }
  for (auto& entry : index_) {
    std::stable_sort(entry.second.begin(), entry.second.end(),
                     [](const Predecessor& a, const Predecessor& b) { return a.count > b.count; });
  }
}

std::span<const Predecessor> PredecessorIndex::of(std::string_view title) const {
  const std::vector<Predecessor>* found = index_.find(title);
  if (!found) return {};
  return *found;
}

}  // namespace mixlore::history
