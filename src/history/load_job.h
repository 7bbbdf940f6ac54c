// The background load job: a history folder to a HistoryData, reported step
// by step on a progress queue.
//
// It runs on a thread of its own, one job per load; the queue is the only
// thing it shares with the window, and its last message is always exactly
// one "done" or "error".
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "history/history_types.h"

namespace mixlore::history {

// How long a load from the cache shows "Loading from cache..." first.
inline constexpr std::chrono::milliseconds CACHE_LOAD_PAUSE{500};

// Loads `folder_path` into `q`: from the cache file when it is fresh, else
// by importing and grouping every export and writing the cache anew.
// Messages, in order:
//   missing folder:   "error" (the missing-folder text)
//   fresh cache:      "status" "Loading from cache..."; "done"
//   rebuild:          "status" per file; "total"; "status"/"progress" of
//                     the grouping; "set_indeterminate"; "status" "Saving
//                     data to cache..."; "done"
//   nothing counted:  "status" per file; "error" (no .txt files)
//   any failure:      what was posted so far; "error" "An unexpected error
//                     occurred: ..."
// A fresh cache that cannot be read (undecodable, gone, unreadable) writes
// the diagnostic "Cache corrupted: {e}. Rebuilding..." and rebuilds. A cache
// that cannot be written still ends in "done", its status followed by
// " (Cache not saved: {reason})", with the diagnostic "Cache not saved: ...".
// `cache_file` unset: always rebuilds and writes nothing.
void data_loader_thread(const std::optional<std::filesystem::path>& folder_path, ProgressQueue& q,
                        const std::optional<std::filesystem::path>& cache_file,
                        std::chrono::milliseconds cache_pause = CACHE_LOAD_PAUSE);

}  // namespace mixlore::history
