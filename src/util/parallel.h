// Splitting a loop over the cores.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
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
// state. When a call of `body` throws, no further chunks are handed out and
// the first exception is rethrown here once every thread has ended.
template <class Body>
void parallel_chunks(std::size_t n, std::size_t chunk, unsigned workers, Body&& body) {
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::exception_ptr failure;
  auto work = [&](unsigned worker) {
    try {
      for (std::size_t begin; (begin = next.fetch_add(chunk)) < n;) {
        body(begin, std::min(n, begin + chunk), worker);
      }
    } catch (...) {
      next = n;
      std::lock_guard lock(failure_mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned w = 1; w < workers; ++w) {
    try {
      threads.emplace_back(work, w);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the threads there are do all the chunks
    }
  }
  work(0);
  for (auto& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace mixlore
