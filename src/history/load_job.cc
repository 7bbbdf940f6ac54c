#include "history/load_job.h"

#include <exception>
#include <string>
#include <thread>

#include "history/analysis.h"
#include "history/analysis_cache.h"
#include "util/diagnostics.h"

namespace mixlore::history {
namespace {

void post_done(ProgressQueue& q, HistoryData data, std::string status) {
  q.post({ProgressKind::done, LoadOutcome{std::move(data), std::move(status)}});
}

// The cache's data when it is fresh and decodes; nothing when the load must
// rebuild. Failures other than an undecodable record propagate.
std::optional<HistoryData> load_from_cache(const std::filesystem::path& folder, ProgressQueue& q,
                                           const std::optional<std::filesystem::path>& cache_file,
                                           std::chrono::milliseconds cache_pause) {
  if (is_cache_stale(cache_file, folder)) return std::nullopt;
  q.post({ProgressKind::status, std::string("Loading from cache...")});
  std::this_thread::sleep_for(cache_pause);
  try {
    return read_cache(*cache_file);
  } catch (const CacheUndecodable& e) {
    diagnostic("Cache corrupted: " + std::string(e.what()) + ". Rebuilding...");
    return std::nullopt;
  }
}

void load(const std::optional<std::filesystem::path>& folder_path, ProgressQueue& q,
          const std::optional<std::filesystem::path>& cache_file,
          std::chrono::milliseconds cache_pause) {
  std::error_code ec;
  if (!folder_path || !std::filesystem::exists(*folder_path, ec)) {
    q.post({ProgressKind::error, std::string(MISSING_FOLDER_MESSAGE)});
    return;
  }
  if (auto cached = load_from_cache(*folder_path, q, cache_file, cache_pause)) {
    std::string status =
        "Ready! Loaded " + std::to_string(cached->transitions.size()) + " groups from cache.";
    post_done(q, std::move(*cached), std::move(status));
    return;
  }
  auto rebuilt = rebuild_analysis(folder_path, &q);
  if (auto* error = std::get_if<std::string>(&rebuilt)) {
    q.post({ProgressKind::error, std::move(*error)});
    return;
  }
  Analysis& analysis = std::get<Analysis>(rebuilt);
  q.post({ProgressKind::set_indeterminate, true});
  q.post({ProgressKind::status, std::string("Saving data to cache...")});
  write_cache(cache_file, analysis.data);
  std::string status =
      "Ready! Processed " + std::to_string(analysis.total_files) +
      " files. Unique groups: " + std::to_string(analysis.data.transitions.size()) + ".";
  post_done(q, std::move(analysis.data), std::move(status));
}

}  // namespace

void data_loader_thread(const std::optional<std::filesystem::path>& folder_path, ProgressQueue& q,
                        const std::optional<std::filesystem::path>& cache_file,
                        std::chrono::milliseconds cache_pause) {
  try {
    load(folder_path, q, cache_file, cache_pause);
  } catch (const std::exception& failure) {
    q.post({ProgressKind::error, unexpected_error_message(failure)});
  } catch (...) {
    q.post({ProgressKind::error,
            std::string("An unexpected error occurred: UnknownError: no description")});
  }
}

}  // namespace mixlore::history
