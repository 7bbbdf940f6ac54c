#include "app/repeating_timer.h"

#include <utility>

namespace mixlore::app {

RepeatingTimer::RepeatingTimer(tk::Interpreter& tcl, int period_ms, std::function<void()> tick)
    : tcl_(tcl), period_ms_(period_ms), tick_(std::move(tick)) {}

RepeatingTimer::~RepeatingTimer() { stop(); }

void RepeatingTimer::start(int first_delay_ms) {
  running_ = true;
  schedule(first_delay_ms);
}

void RepeatingTimer::stop() {
  running_ = false;
  if (waiting_) tcl_.cancel(*waiting_);
  waiting_.reset();
}

void RepeatingTimer::schedule(int milliseconds) {
  if (waiting_) tcl_.cancel(*waiting_);
  waiting_ = tcl_.after(milliseconds, [this] { run_tick(); });
}

void RepeatingTimer::run_tick() {
  waiting_.reset();
  try {
    tick_();
  } catch (...) {
    schedule_next();
    throw;
  }
  schedule_next();
}

// After a tick: the next one, unless the tick stopped the timer or started
// it anew.
void RepeatingTimer::schedule_next() {
  if (running_ && !waiting_) schedule(period_ms_);
}

}  // namespace mixlore::app
