// The owner's background threads: one that has finished is joined, one
// still busy when it goes (the program ends) does not hold its owner up.
#include "util/background_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace mixlore {
namespace {

TEST(BackgroundThreadTest, JoinsAFinishedThreadAndLeavesABusyOneRunning) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto busy_ended = std::make_shared<std::atomic<bool>>(false);
  {
    // Busy until released, a minute at most: a destructor that waited for
    // it would show as a thread that has ended.
    BackgroundThread busy([release, busy_ended] {
      for (int i = 0; i < 12000 && !*release; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      *busy_ended = true;
    });
    EXPECT_FALSE(busy.finished());
    EXPECT_FALSE(busy.wait_for(std::chrono::milliseconds(50)));
  }
  EXPECT_FALSE(*busy_ended);
  *release = true;

  bool ran = false;
  {
    BackgroundThread quick([&ran] { ran = true; });
    EXPECT_TRUE(quick.wait_for(std::chrono::seconds(10)));
    EXPECT_TRUE(quick.finished());
  }
  EXPECT_TRUE(ran);
  for (int i = 0; i < 1000 && !*busy_ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(*busy_ended) << "the busy thread did not run on to its end";
}

}  // namespace
}  // namespace mixlore
