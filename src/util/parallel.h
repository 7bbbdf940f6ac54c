// Splitting a loop over the cores.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace mixlore {

// The number of threads worth starting for `n` items when each thread
// should get at least `min_items`.
inline unsigned worker_count(std::size_t n, std::size_t min_items) {
  unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  return static_cast<unsigned>(
      std::clamp<std::size_t>(n / std::max<std::size_t>(min_items, 1), 1, cores));
}

// Calls body(begin, end, worker) for consecutive chunks of [0, n) of at
// most `chunk` items, on `workers` threads (the caller's included), and
// returns when all are done. Chunks are handed out in order as threads
// become free; `worker` (0 .. workers-1) names the thread, for per-thread
// state.
template <class Body>
void parallel_chunks(std::size_t n, std::size_t chunk, unsigned workers, Body&& body) {
  std::atomic<std::size_t> next{0};
  auto work = [&](unsigned worker) {
    for (std::size_t begin; (begin = next.fetch_add(chunk)) < n;) {
      body(begin, std::min(n, begin + chunk), worker);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work, w);
  work(0);
  for (auto& t : threads) t.join();
}

}  // namespace mixlore
