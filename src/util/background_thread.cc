#include "util/background_thread.h"

#include <utility>

namespace mixlore {

BackgroundThread::BackgroundThread(std::function<void()> body) {
  std::promise<void> ended;
  ended_ = ended.get_future().share();
  thread_ = std::thread([body = std::move(body), ended = std::move(ended)]() mutable {
    body();
    ended.set_value();
  });
}

BackgroundThread& BackgroundThread::operator=(BackgroundThread&& other) noexcept {
  if (this != &other) {
    release();
    thread_ = std::move(other.thread_);
    ended_ = std::move(other.ended_);
  }
  return *this;
}

BackgroundThread::~BackgroundThread() { release(); }

bool BackgroundThread::finished() const { return wait_for(std::chrono::milliseconds(0)); }

bool BackgroundThread::wait_for(std::chrono::milliseconds timeout) const {
  return !ended_.valid() || ended_.wait_for(timeout) == std::future_status::ready;
}

void BackgroundThread::join() {
  if (thread_.joinable()) thread_.join();
}

// Once its body has returned, the thread has only its own end left to run:
// joining it does not keep anyone waiting.
void BackgroundThread::release() noexcept {
  if (!thread_.joinable()) return;
  if (finished()) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

}  // namespace mixlore
