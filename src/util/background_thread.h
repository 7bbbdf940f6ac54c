// A thread that its owner starts and that ends on its own: a load, a log
// watcher, an AI request.
//
// It is joined once its body has returned. Only when it goes away while
// still busy (the program ends, whatever the thread is doing) is it left to
// finish on its own. Threads are not detached as a rule: with MinGW's
// winpthreads, detaching a thread that is just ending can hand its thread
// record out again to a thread that is still running, so that two threads
// share one id.
//
// Threads: a BackgroundThread object belongs to one thread (its owner); the
// body runs on a thread of its own.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace mixlore {

class BackgroundThread {
 public:
  BackgroundThread() = default;
  explicit BackgroundThread(std::function<void()> body);
  BackgroundThread(BackgroundThread&& other) noexcept = default;
  // Lets go of the current thread as the destructor does, then takes `other`'s.
  BackgroundThread& operator=(BackgroundThread&& other) noexcept;
  // Joins the thread if its body has returned, else lets it run on alone.
  ~BackgroundThread();

  // Whether the body has returned (true without a thread).
  bool finished() const;
  // Waits up to `timeout` for the body to return, and tells whether it has.
  bool wait_for(std::chrono::milliseconds timeout) const;
  // Waits for the thread to end, however long that takes.
  void join();

 private:
  void release() noexcept;

  std::thread thread_;
  std::shared_future<void> ended_;  // ready once the body has returned
};

}  // namespace mixlore
