// Groups the spelling variants of one track and folds the raw transition
// graph into a graph over the groups' canonical titles.
//
// Titles are taken in the raw graph's key order. Each title not yet grouped
// searches the comparison keys of all titles not yet grouped for close
// matches (similarity ratio at least 0.9, at most 100 entries, the best
// first); every ungrouped title whose key is a match joins its group. The
// canonical title is the group's shortest member (in code points), the first
// one on ties. Grouping is order-dependent and not transitive.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_types.h"

namespace mixlore::history {

// Most entries that one search keeps among its close matches.
inline constexpr std::size_t CLOSE_MATCH_CAP = 100;

struct Consolidated {
  TransitionGraph transitions;
  VariantMap variants;
};

// Groups the keys of `raw_transitions` (which may be null or empty) and
// returns the consolidated graph with the variant map; the raw graph is not
// changed. Posts "total", then "status"/"progress" pairs for every 25th
// title and the last, to `q` when given and the graph is not empty. Uses
// every core for the pairwise comparisons.
Consolidated consolidate_intelligently(const TransitionGraph* raw_transitions, ProgressQueue* q);

// One group: title positions in title order, and which of them is canonical.
struct TitleGroup {
  std::size_t canonical;
  std::vector<std::size_t> members;
};

// The groups of `titles` (the raw graph's keys in order) with their
// comparison keys `keys`, in the order the groups were formed. Posts the
// per-position progress messages to `q` when given.
std::vector<TitleGroup> group_titles(const std::vector<std::string_view>& titles,
                                     const std::vector<std::string>& keys, ProgressQueue* q);

}  // namespace mixlore::history
