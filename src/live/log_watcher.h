// The log watcher: a background thread that follows the DJ software's
// newest log file as it grows and posts the search words of every track the
// DJ loads.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/message_queue.h"
#include "util/stop_flag.h"

namespace mixlore::live {

// Search words of loaded tracks, from the watcher to the GUI thread.
using KeywordQueue = MessageQueue<std::string>;

inline constexpr std::string_view MISSING_LOGS_MESSAGE =
    "Serato logs folder not found. Live track import is disabled.";

// How long the watcher rests between passes.
struct WatcherPauses {
  // When the log holds no complete line that has not been read.
  std::chrono::milliseconds idle{500};
  // When the folder holds no log file, or a pass failed.
  std::chrono::milliseconds retry{2000};
};

// The body of the watcher thread. Follows the newest "*.log" file of
// `logs_folder` (switching whenever another becomes the newest), reading
// only what is appended after it was opened, and posts the keywords of each
// line about a loaded track to `queue`. Returns when `stop` is set, or at
// once, with a diagnostic, when the folder is unset or missing. Failures are
// written as diagnostics and retried; they never end the thread.
void log_monitor_thread(const std::optional<std::filesystem::path>& logs_folder,
                        KeywordQueue& queue, const StopFlag& stop, WatcherPauses pauses = {});

// The newest log file of `folder` by modification time, as finely as the
// file system keeps it (the first one listed on equal times), or nothing
// when there is none. Throws
// std::filesystem::filesystem_error when the folder cannot be listed.
std::optional<std::filesystem::path> newest_log_file(const std::filesystem::path& folder);

// Cuts the bytes of a growing file into lines. A line feed, a carriage
// return and the pair of both each end a line, also when the pair arrives
// split between two reads. Bytes after the last line end are kept until the
// rest of their line arrives.
class LineSplitter {
 public:
  void append(std::string_view bytes);
  // The oldest complete line not taken yet, without its line end.
  std::optional<std::string> next_line();
  bool has_complete_line() const;
  // Forgets everything, as for a new file.
  void reset();

 private:
  void skip_line_feed_after_return();

  // Where the next line end lies, searching no byte twice: a long line that
  // arrives in many reads is scanned once.
  std::size_t find_line_end() const;

  std::string pending_;
  std::size_t start_ = 0;
  mutable std::size_t scanned_ = 0;  // pending_ before this holds no line end after start_
  bool after_return_ = false;        // the last line ended with a carriage return
};

}  // namespace mixlore::live
