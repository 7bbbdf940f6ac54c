// Splitting a loop over the cores, and what becomes of a failure in it.
#include "util/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <vector>

namespace mixlore {
namespace {

TEST(ParallelChunks, EveryItemIsVisitedOnce) {
  std::vector<std::atomic<int>> visits(10007);
  parallel_chunks(visits.size(), 64, 4, [&](std::size_t begin, std::size_t end, unsigned) {
    for (std::size_t i = begin; i < end; ++i) ++visits[i];
  });
  for (const std::atomic<int>& v : visits) ASSERT_EQ(v, 1);
}

// A failure on any thread reaches the caller as itself, after every thread
// has ended, instead of ending the program. On one thread no chunk starts
// after the failing one; on several, how many others start while it
// unwinds depends on the machine's load, so only the outcome is checked.
TEST(ParallelChunks, AFailureOnAnyThreadReachesTheCaller) {
  for (unsigned workers : {1u, 4u}) {
    for (std::size_t failing : {0u, 5u, 99u}) {
      SCOPED_TRACE(::testing::Message() << workers << " workers, failing chunk " << failing);
      std::atomic<std::size_t> started{0};
      auto run = [&] {
        parallel_chunks(100, 1, workers, [&](std::size_t begin, std::size_t, unsigned) {
          ++started;
          if (begin == failing) throw std::bad_alloc();
        });
      };
      EXPECT_THROW(run(), std::bad_alloc);
      if (workers == 1) {
        EXPECT_EQ(started, failing + 1);
      }
      EXPECT_GE(started, failing + 1);
    }
  }
}

}  // namespace
}  // namespace mixlore
