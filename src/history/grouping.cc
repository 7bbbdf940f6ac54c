#include "history/grouping.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <unordered_map>

#include "history/comparison_key.h"
#include "history/similarity.h"
#include "text/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// How the search stays fast while giving exactly the result of comparing
// every ungrouped title with every other:
//
//  - Titles with equal keys are one entry with a multiplicity; a search
//    groups every title of each matched key, so each key is searched once.
//  - The ratio of two keys does not depend on which titles are grouped, so
//    every pair of keys that can qualify is compared up front, on all cores,
//    and the ordered grouping pass then only consults those lists.
//  - Two cheap upper bounds of the ratio skip almost every pair: keys are
//    sorted by length, so only lengths within 9/11 of each other are paired,
//    and the characters in common, C = (T - L1) / 2 with L1 the distance of
//    the two character-count vectors, must satisfy 20*C >= 9*T, that is
//    10*L1 <= T.

namespace mixlore::history {
namespace {

// Character counts of a key, one byte per character class, saturating.
// Saturation and shared classes only shrink the distance, so the bound
// stays an upper bound of the ratio.
constexpr std::size_t kCountSlots = 48;
using CharCounts = std::array<std::uint8_t, kCountSlots>;

std::size_t count_slot(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= '0' && c <= '9') return 26 + (c - '0');
  if (c == '-') return 36;
  if (c == ' ') return 37;
  return 38 + c % 10;
}

CharCounts count_characters(std::string_view key) {
  CharCounts counts{};
  for (unsigned char c : key) {
    std::uint8_t& slot = counts[count_slot(c)];
    if (slot < 255) ++slot;
  }
  return counts;
}

unsigned count_distance(const CharCounts& x, const CharCounts& y) {
#if defined(__SSE2__)
  __m128i sum = _mm_setzero_si128();
  for (std::size_t k = 0; k < kCountSlots; k += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x.data() + k));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y.data() + k));
    sum = _mm_add_epi64(sum, _mm_sad_epu8(a, b));
  }
  return static_cast<unsigned>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
#else
  unsigned distance = 0;
  for (std::size_t k = 0; k < kCountSlots; ++k) distance += x[k] > y[k] ? x[k] - y[k] : y[k] - x[k];
  return distance;
#endif
}

// The distinct comparison keys and the titles that have each.
struct DistinctKeys {
  std::vector<std::string_view> text;
  std::vector<std::uint32_t> of_title;
  std::vector<std::vector<std::size_t>> titles;  // title positions, ascending
};

DistinctKeys collect_distinct_keys(const std::vector<std::string>& keys) {
  DistinctKeys d;
  std::unordered_map<std::string_view, std::uint32_t> ids;
  ids.reserve(keys.size());
  d.of_title.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto [it, inserted] = ids.try_emplace(keys[i], static_cast<std::uint32_t>(d.text.size()));
    if (inserted) {
      d.text.push_back(keys[i]);
      d.titles.emplace_back();
    }
    d.of_title.push_back(it->second);
    d.titles[it->second].push_back(i);
  }
  return d;
}

struct CloseKey {
  std::uint32_t key;
  std::uint32_t matching;  // M of this key as the candidate
};

struct QualifyingPair {
  std::uint32_t searched, candidate, matching;
};

// For every key, the other keys that qualify as candidates when it is
// searched for.
std::vector<std::vector<CloseKey>> find_close_keys(const std::vector<std::string_view>& keys) {
  const std::size_t count = keys.size();
  std::vector<std::uint32_t> order(count);
  for (std::size_t k = 0; k < count; ++k) order[k] = static_cast<std::uint32_t>(k);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return keys[a].size() < keys[b].size(); });
  std::vector<CharCounts> counts(count);
  std::vector<std::size_t> lengths(count);
  for (std::size_t s = 0; s < count; ++s) {
    counts[s] = count_characters(keys[order[s]]);
    lengths[s] = keys[order[s]].size();
  }

  auto compare_range = [&](std::size_t s, std::vector<QualifyingPair>& out) {
    const std::size_t lq = lengths[s];
    // The shortest partner length that can reach the cutoff: 11*la >= 9*lq.
    std::size_t lo = static_cast<std::size_t>(
        std::lower_bound(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(s), lq,
                         [](std::size_t len, std::size_t l) { return 11 * len < 9 * l; }) -
        lengths.begin());
    std::optional<SearchedKey> searched_q;
    const std::uint32_t q = order[s];
    for (std::size_t p_pos = lo; p_pos < s; ++p_pos) {
      std::size_t total = lengths[p_pos] + lq;
      if (10 * count_distance(counts[p_pos], counts[s]) > total) continue;
      const std::uint32_t p = order[p_pos];
      if (!searched_q) searched_q.emplace(keys[q]);
      std::size_t m = searched_q->matching_characters(keys[p]);
      if (qualifies(m, total)) out.push_back({q, p, static_cast<std::uint32_t>(m)});
      m = SearchedKey(keys[p]).matching_characters(keys[q]);
      if (qualifies(m, total)) out.push_back({p, q, static_cast<std::uint32_t>(m)});
    }
  };

  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  if (count < 512) threads = 1;
  std::vector<std::vector<QualifyingPair>> found(threads);
  std::atomic<std::size_t> next{0};
  auto work = [&](unsigned t) {
    constexpr std::size_t kChunk = 32;
    for (std::size_t begin; (begin = next.fetch_add(kChunk)) < count;) {
      for (std::size_t s = begin; s < std::min(count, begin + kChunk); ++s) compare_range(s, found[t]);
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work, t);
  work(0);
  for (auto& w : workers) w.join();

  std::vector<std::vector<CloseKey>> close(count);
  for (const auto& part : found) {
    for (const QualifyingPair& pair : part) close[pair.searched].push_back({pair.candidate, pair.matching});
  }
  return close;
}

void post_grouping_progress(ProgressQueue* q, std::size_t number, std::size_t total) {
  if (!q) return;
  q->post({ProgressKind::progress, static_cast<std::int64_t>(number)});
  q->post({ProgressKind::status,
           "Grouping " + std::to_string(number) + " of " + std::to_string(total) + " tracks..."});
}

// A matched key with its ratio 2*M/T kept as the fraction M/T.
struct Match {
  std::uint32_t key;
  std::size_t matching, total;
};

// Keeps the keys of the best CLOSE_MATCH_CAP entries, each key standing for
// `entries(key)` entries: highest ratio first, then the greater key.
void apply_match_cap(std::vector<Match>& matches, const DistinctKeys& d) {
  std::sort(matches.begin(), matches.end(), [&](const Match& x, const Match& y) {
    std::size_t lhs = x.matching * y.total, rhs = y.matching * x.total;
    if (lhs != rhs) return lhs > rhs;
    return d.text[x.key] > d.text[y.key];
  });
  std::size_t kept_entries = 0, kept = 0;
  while (kept < matches.size() && kept_entries < CLOSE_MATCH_CAP) {
    kept_entries += d.titles[matches[kept].key].size();
    ++kept;
  }
  matches.resize(kept);
}

}  // namespace

std::vector<TitleGroup> group_titles(const std::vector<std::string_view>& titles,
                                     const std::vector<std::string>& keys, ProgressQueue* q) {
  const std::size_t n = titles.size();
  DistinctKeys d = collect_distinct_keys(keys);
  std::vector<std::vector<CloseKey>> close = find_close_keys(d.text);
  std::vector<bool> key_grouped(d.text.size(), false);

  std::vector<TitleGroup> groups;
  std::vector<Match> matches;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 25 == 0 || i + 1 == n) post_grouping_progress(q, i + 1, n);
    const std::uint32_t own = d.of_title[i];
    if (key_grouped[own]) continue;

    matches.assign(1, {own, 1, 1});
    std::size_t entries = d.titles[own].size();
    for (const CloseKey& c : close[own]) {
      if (key_grouped[c.key]) continue;
      matches.push_back({c.key, c.matching, d.text[c.key].size() + d.text[own].size()});
      entries += d.titles[c.key].size();
    }
    if (entries > CLOSE_MATCH_CAP) apply_match_cap(matches, d);

    TitleGroup group;
    for (const Match& m : matches) {
      key_grouped[m.key] = true;
      group.members.insert(group.members.end(), d.titles[m.key].begin(), d.titles[m.key].end());
    }
    std::sort(group.members.begin(), group.members.end());
    group.canonical = group.members.front();
    std::size_t shortest = static_cast<std::size_t>(-1);
    for (std::size_t member : group.members) {
      std::size_t length = text::code_point_length(titles[member]);
      if (length < shortest) {
        shortest = length;
        group.canonical = member;
      }
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

Consolidated consolidate_intelligently(const TransitionGraph* raw_transitions, ProgressQueue* q) {
  Consolidated result;
  if (!raw_transitions || raw_transitions->empty()) return result;
  const TransitionGraph& raw = *raw_transitions;
  const std::size_t n = raw.size();
  if (q) {
    q->post({ProgressKind::total, static_cast<std::int64_t>(n)});
    q->post({ProgressKind::status, "Grouping 1 of " + std::to_string(n) + " tracks..."});
  }

  std::vector<std::string_view> titles;
  std::vector<std::string> keys;
  titles.reserve(n);
  keys.reserve(n);
  for (const auto& [title, successors] : raw) {
    titles.push_back(title);
    keys.push_back(normalize_for_comparison(title));
  }
  std::vector<TitleGroup> groups = group_titles(titles, keys, q);

  std::vector<std::size_t> canonical_of(n);
  for (const TitleGroup& group : groups) {
    for (std::size_t member : group.members) {
      canonical_of[member] = group.canonical;
      if (member != group.canonical) {
        result.variants[titles[group.canonical]].emplace_back(titles[member]);
      }
    }
  }
  auto canonical_form = [&](std::string_view title) -> std::string_view {
    std::size_t pos = raw.index_of(title);
    return pos == TransitionGraph::npos ? title : titles[canonical_of[pos]];
  };
  result.transitions.reserve(groups.size());
  for (std::size_t i = 0; i < n; ++i) {
    SuccessorMap& merged = result.transitions[titles[canonical_of[i]]];
    for (const auto& [next, count] : raw.entry(i).second) merged[canonical_form(next)] += count;
  }
  return result;
}

}  // namespace mixlore::history
