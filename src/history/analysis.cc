#include "history/analysis.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ios>
#include <new>
#include <numeric>
#include <stdexcept>

#include "history/graph_import.h"
#include "history/grouping.h"
#include "text/text.h"

namespace mixlore::history {

std::string no_transitions_message(const std::filesystem::path& folder) {
  std::u8string u8 = folder.u8string();
  return "No .txt files found in this folder.\nFolder: " +
         std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

namespace {

const char* failure_kind(const std::exception& failure) {
  if (dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) return "FileSystemError";
  if (dynamic_cast<const std::ios_base::failure*>(&failure)) return "IOError";
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return "OutOfMemory";
  if (dynamic_cast<const std::runtime_error*>(&failure)) return "RuntimeError";
  if (dynamic_cast<const std::logic_error*>(&failure)) return "LogicError";
  return "Error";
}

}  // namespace

std::string unexpected_error_message(const std::exception& failure) {
  std::string description = std::string(failure_kind(failure)) + ": " + failure.what();
  std::replace(description.begin(), description.end(), '\n', ' ');
  return "An unexpected error occurred: " + description;
}

std::vector<std::string> sort_known_songs(const TransitionGraph& transitions) {
  std::vector<std::string> lower;
  lower.reserve(transitions.size());
  for (const auto& [title, successors] : transitions) lower.push_back(text::to_lower(title));
  std::vector<std::size_t> order(lower.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return lower[a] < lower[b]; });
  std::vector<std::string> songs;
  songs.reserve(order.size());
  for (std::size_t i : order) songs.push_back(transitions.entry(i).first);
  return songs;
}

namespace {

class Stopwatch {
 public:
  double lap_ms() {
    auto now = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(now - start_).count();
    start_ = now;
    return ms;
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

std::variant<Analysis, std::string> rebuild_analysis(
    const std::optional<std::filesystem::path>& folder_path, ProgressQueue* q, PhaseTimes* times) {
  PhaseTimes ignored;
  if (!times) times = &ignored;
  std::error_code ec;
  if (!folder_path || !std::filesystem::exists(*folder_path, ec)) {
    return std::string(MISSING_FOLDER_MESSAGE);
  }
  Stopwatch watch;
  ImportResult imported = load_history_from_txt(folder_path, q);
  times->import_ms = watch.lap_ms();
  if (!imported.raw_transitions || imported.raw_transitions->empty()) {
    return no_transitions_message(*folder_path);
  }
  Consolidated grouped = consolidate_intelligently(&*imported.raw_transitions, q);
  times->grouping_ms = watch.lap_ms();
  Analysis analysis;
  analysis.total_files = imported.total_files;
  analysis.data.all_known_songs = sort_known_songs(grouped.transitions);
  times->sorting_ms = watch.lap_ms();
  analysis.data.transitions = std::move(grouped.transitions);
  analysis.data.variants = std::move(grouped.variants);
  return analysis;
}

}  // namespace mixlore::history
