#include "history/close_keys.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <thread>

#include "history/similarity.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mixlore::history {
namespace {

// ---- Character counts ------------------------------------------------------

// Counts of a key's characters in 32 one-byte slots, saturating. The first
// 16 slots hold the most frequent characters, so that most pairs are ruled
// out by the first half alone; the digits share four slots. Saturation and
// shared slots only shrink the distance, so the bound stays an upper bound
// of the ratio.
constexpr std::size_t kCountSlots = 32;
struct alignas(16) CharCounts {
  std::array<std::uint8_t, kCountSlots> slot{};
};

constexpr std::array<std::uint8_t, 256> make_slot_table() {
  std::array<std::uint8_t, 256> table{};
  const char* by_frequency = " eaoinrtsl-hdcumgypbkfwvjzxq";
  for (std::size_t c = 0; c < 256; ++c) table[c] = static_cast<std::uint8_t>(c % kCountSlots);
  for (std::uint8_t i = 0; by_frequency[i] != 0; ++i) table[static_cast<unsigned char>(by_frequency[i])] = i;
  for (char d = '0'; d <= '9'; ++d) table[static_cast<unsigned char>(d)] = static_cast<std::uint8_t>(28 + (d - '0') % 4);
  return table;
}
constexpr std::array<std::uint8_t, 256> kSlotOf = make_slot_table();

CharCounts count_characters(std::string_view key) {
  CharCounts counts;
  for (unsigned char c : key) {
    std::uint8_t& slot = counts.slot[kSlotOf[c]];
    if (slot < 255) ++slot;
  }
  return counts;
}

// Appends to `passing` every position p in [lo, hi) whose count distance L1
// to `query` allows the cutoff: 10*L1 <= lengths[p] + query_length. The
// first half of the counts rules out most positions on its own.
void scan_counts(const CharCounts* counts, const std::uint32_t* lengths, std::size_t lo,
                 std::size_t hi, const CharCounts& query, std::uint32_t query_length,
                 std::vector<std::uint32_t>& passing) {
#if defined(__SSE2__)
  const __m128i q0 = _mm_load_si128(reinterpret_cast<const __m128i*>(query.slot.data()));
  const __m128i q1 = _mm_load_si128(reinterpret_cast<const __m128i*>(query.slot.data() + 16));
  auto sum = [](__m128i sad) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sad) + _mm_cvtsi128_si32(_mm_srli_si128(sad, 8)));
  };
  for (std::size_t p = lo; p < hi; ++p) {
    const std::uint32_t limit = lengths[p] + query_length;
    const auto* slots = reinterpret_cast<const __m128i*>(counts[p].slot.data());
    std::uint32_t distance = sum(_mm_add_epi64(_mm_sad_epu8(_mm_load_si128(slots), q0),
                                               _mm_sad_epu8(_mm_load_si128(slots + 1), q1)));
    if (10 * distance <= limit) passing.push_back(static_cast<std::uint32_t>(p));
  }
#else
  for (std::size_t p = lo; p < hi; ++p) {
    std::uint32_t distance = 0;
    for (std::size_t k = 0; k < kCountSlots; ++k) {
      std::uint8_t x = counts[p].slot[k], y = query.slot[k];
      distance += x > y ? x - y : y - x;
    }
    if (10 * distance <= lengths[p] + query_length) passing.push_back(static_cast<std::uint32_t>(p));
  }
#endif
}

// ---- Common bigrams --------------------------------------------------------

// A key's bigrams (pairs of adjacent bytes), sorted.
std::vector<std::uint16_t> sorted_bigrams(std::string_view key) {
  std::vector<std::uint16_t> bigrams;
  for (std::size_t i = 1; i < key.size(); ++i) {
    bigrams.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(key[i - 1]) << 8 |
                                                 static_cast<unsigned char>(key[i])));
  }
  std::sort(bigrams.begin(), bigrams.end());
  return bigrams;
}

// The bigrams two keys have in common, counted with multiplicity.
std::size_t common_bigrams(const std::vector<std::uint16_t>& x, const std::vector<std::uint16_t>& y) {
  std::size_t common = 0;
  for (std::size_t i = 0, j = 0; i < x.size() && j < y.size();) {
    if (x[i] < y[j]) {
      ++i;
    } else if (y[j] < x[i]) {
      ++j;
    } else {
      ++common;
      ++i;
      ++j;
    }
  }
  return common;
}

// Whether the common bigrams allow the cutoff. Each matching block of k
// characters holds k - 1 bigrams common to both keys, and two consecutive
// blocks are never adjacent in both keys (the search would have found the
// longer block), so with U = T - 2M unmatched characters there are at most
// U + 1 blocks and at least M - (U + 1) = 3M - T - 1 common bigrams. A
// qualifying pair (20M >= 9T) thus shares at least 7T/20 - 1 of them.
bool bigrams_allow(std::size_t common, std::size_t total) { return 20 * (common + 1) >= 7 * total; }

struct QualifyingPair {
  std::uint32_t searched, candidate, matching;
};

}  // namespace

std::vector<std::vector<CloseKey>> find_close_keys(const std::vector<std::string_view>& keys) {
  const std::size_t count = keys.size();
  std::vector<std::uint32_t> order(count);
  for (std::size_t k = 0; k < count; ++k) order[k] = static_cast<std::uint32_t>(k);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return keys[a].size() < keys[b].size(); });
  std::vector<std::string_view> sorted(count);
  std::vector<CharCounts> counts(count);
  std::vector<std::uint32_t> lengths(count);
  std::vector<std::vector<std::uint16_t>> bigrams(count);
  for (std::size_t s = 0; s < count; ++s) {
    sorted[s] = keys[order[s]];
    counts[s] = count_characters(sorted[s]);
    lengths[s] = static_cast<std::uint32_t>(sorted[s].size());
    bigrams[s] = sorted_bigrams(sorted[s]);
  }

  // Compares the key at sorted position s with every shorter (or equally
  // long, earlier) key that passes the filters.
  auto compare_with_shorter = [&](std::size_t s, std::vector<std::uint32_t>& passing,
                                  std::vector<QualifyingPair>& out) {
    const std::uint32_t lq = lengths[s];
    const auto lo = static_cast<std::size_t>(
        std::lower_bound(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(s), lq,
                         [](std::uint32_t len, std::uint32_t l) { return 11 * len < 9 * l; }) -
        lengths.begin());
    passing.clear();
    scan_counts(counts.data(), lengths.data(), lo, s, counts[s], lq, passing);
    std::optional<SearchedKey> searched_q;
    for (std::uint32_t p : passing) {
      std::size_t total = lengths[p] + lq;
      if (!bigrams_allow(common_bigrams(bigrams[p], bigrams[s]), total)) continue;
      if (!searched_q) searched_q.emplace(sorted[s]);
      std::size_t m = searched_q->matching_characters(sorted[p]);
      if (qualifies(m, total)) out.push_back({order[s], order[p], static_cast<std::uint32_t>(m)});
      m = SearchedKey(sorted[p]).matching_characters(sorted[s]);
      if (qualifies(m, total)) out.push_back({order[p], order[s], static_cast<std::uint32_t>(m)});
    }
  };

  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  if (count < 256) threads = 1;
  std::vector<std::vector<QualifyingPair>> found(threads);
  std::atomic<std::size_t> next{0};
  auto work = [&](unsigned t) {
    std::vector<std::uint32_t> passing;
    constexpr std::size_t kChunk = 64;
    for (std::size_t begin; (begin = next.fetch_add(kChunk)) < count;) {
      for (std::size_t s = begin; s < std::min(count, begin + kChunk); ++s) {
        compare_with_shorter(s, passing, found[t]);
      }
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

}  // namespace mixlore::history
