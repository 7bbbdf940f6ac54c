#include "app/live_import_panel.h"

#include <chrono>
#include <string>
#include <system_error>

#include "app/widget_helpers.h"

namespace mixlore::app {
namespace {

constexpr int FIRST_POLL_MS = 100;
constexpr int POLL_MS = 200;
// How long closing the window waits for the watcher to end.
constexpr std::chrono::seconds WATCHER_STOP_WAIT{1};

}  // namespace

LiveImportPanel::LiveImportPanel(tk::Interpreter& tcl,
                                 const std::optional<std::filesystem::path>& logs_folder,
                                 StatusLine& status, TrackBrowser& browser)
    : tcl_(tcl),
      browser_(browser),
      queue_(std::make_shared<live::KeywordQueue>()),
      stop_(std::make_shared<StopFlag>()),
      // The watcher shares only the queue and the flag, which live as long
      // as either side needs them.
      watcher_([queue = queue_, stop = stop_, folder = logs_folder] {
        live::watch_logs(folder, *queue, *stop);
      }),
      poll_(tcl, POLL_MS, [this] { take_keywords(); }) {
  // Live import runs from now on when the logs folder is there.
  std::error_code ec;
  if (logs_folder && std::filesystem::exists(*logs_folder, ec)) status.mark_live_import();

  add_command(tcl_, "mixlore::close_window", [this] { close_window(); });
  tcl_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", "mixlore::close_window"});
  poll_.start(FIRST_POLL_MS);
}

LiveImportPanel::~LiveImportPanel() { stop_->set(); }

// One message per tick.
void LiveImportPanel::take_keywords() {
  if (std::optional<std::string> keywords = queue_->try_take())
    browser_.search_live_track(*keywords);
}

// Stops the watcher (waiting for it a second at most) and closes the window.
void LiveImportPanel::close_window() {
  stop_->set();
  watcher_.wait_for(WATCHER_STOP_WAIT);
  tcl_.call({"destroy", "."});
}

}  // namespace mixlore::app
