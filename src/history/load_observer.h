// What a rebuild reports while it runs, for whoever shows its progress.
//
// The engine calls these from the thread that runs the rebuild; it knows
// nothing of how (or whether) the progress is shown. The load job turns the
// calls into the window's messages (load_job.h).
#pragma once

#include <cstddef>

namespace mixlore::history {

class LoadObserver {
 public:
  virtual ~LoadObserver() = default;

  // History file `number` (from 1) of the `total` listed is about to be read.
  virtual void file_started(std::size_t number, std::size_t total) = 0;

  // The grouping of `total` titles (at least one) begins.
  virtual void grouping_started(std::size_t total) = 0;

  // Title `number` (from 1) of `total` is taken up by the grouping; called
  // once for every title, in order, after grouping_started.
  virtual void title_grouping(std::size_t number, std::size_t total) = 0;
};

}  // namespace mixlore::history
