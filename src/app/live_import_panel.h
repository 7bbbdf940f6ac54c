// Live import: the log watcher's thread, which posts the keywords of each
// track the DJ software loads, and the poller that hands them to the track
// browser's search. Closing the main window stops the watcher.
//
// GUI thread only. The watcher shares nothing with the panel but its
// keyword queue and its stop flag.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/repeating_timer.h"
#include "app/status_line.h"
#include "app/track_browser.h"
#include "live/log_watcher.h"
#include "tk/tk.h"
#include "util/background_thread.h"
#include "util/stop_flag.h"

namespace mixlore::app {

class LiveImportPanel {
 public:
  // Starts the watcher on `logs_folder` and the poller of its queue. When
  // the folder is there, the status line is marked from now on.
  LiveImportPanel(tk::Interpreter& tcl, const std::optional<std::filesystem::path>& logs_folder,
                  StatusLine& status, TrackBrowser& browser);
  LiveImportPanel(const LiveImportPanel&) = delete;
  LiveImportPanel& operator=(const LiveImportPanel&) = delete;
  // Stops the watcher, without waiting for it.
  ~LiveImportPanel();

  // The keywords that the watcher posts.
  live::KeywordQueue& queue() { return *queue_; }
  // Whether the watcher's thread has ended.
  bool watcher_ended() const { return watcher_.finished(); }

 private:
  void take_keywords();
  void close_window();

  tk::Interpreter& tcl_;
  TrackBrowser& browser_;
  std::shared_ptr<live::KeywordQueue> queue_;
  std::shared_ptr<StopFlag> stop_;
  BackgroundThread watcher_;
  RepeatingTimer poll_;
};

}  // namespace mixlore::app
