// A flag that one thread sets once and others test; a thread pausing on it
// wakes as soon as it is set, so a stop never waits out a long pause.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mixlore {

class StopFlag {
 public:
  StopFlag() = default;
  StopFlag(const StopFlag&) = delete;
  StopFlag& operator=(const StopFlag&) = delete;

  void set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }

  bool is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
  }

  // Pauses for `duration`, or less when the flag is set meanwhile. Returns
  // whether the flag is set.
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> duration) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, duration, [this] { return set_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace mixlore
