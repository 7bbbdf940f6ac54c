#include "history/graph_import.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "history/export_reader.h"
#include "text/text.h"

namespace mixlore::history {
namespace {

// Counts pairs of adjacent titles by title number, keeping the order in
// which keys and successors first occur, and builds the graph once at the
// end: one hash lookup per play instead of two nested map lookups per pair.
class PairCounter {
 public:
  void add(const std::vector<std::string>& titles) {
    if (titles.size() < 2) return;
    std::uint32_t previous = intern(titles[0]);
    for (std::size_t k = 1; k < titles.size(); ++k) {
      std::uint32_t next = intern(titles[k]);
      count(previous, next);
      previous = next;
    }
  }

  TransitionGraph to_graph() const {
    TransitionGraph graph;
    graph.reserve(key_order_.size());
    for (std::uint32_t key : key_order_) {
      SuccessorMap& successors = graph[titles_[key]];
      successors.reserve(successors_[key].size());
      for (const auto& [next, n] : successors_[key]) successors[titles_[next]] = n;
    }
    return graph;
  }

 private:
  std::uint32_t intern(const std::string& title) {
    auto it = ids_.find(title);
    if (it != ids_.end()) return it->second;
    auto id = static_cast<std::uint32_t>(titles_.size());
    titles_.push_back(title);
    successors_.emplace_back();
    ids_.emplace(titles_.back(), id);
    return id;
  }

  void count(std::uint32_t key, std::uint32_t next) {
    auto [slot, inserted] = slot_of_pair_.try_emplace(std::uint64_t{key} << 32 | next,
                                                      static_cast<std::uint32_t>(successors_[key].size()));
    if (inserted) {
      if (successors_[key].empty()) key_order_.push_back(key);
      successors_[key].emplace_back(next, 0);
    }
    successors_[key][slot->second].second += 1;
  }

  std::deque<std::string> titles_;  // a deque keeps the viewed strings in place
  std::unordered_map<std::string_view, std::uint32_t> ids_;
  std::vector<std::vector<std::pair<std::uint32_t, std::int64_t>>> successors_;
  std::vector<std::uint32_t> key_order_;
  std::unordered_map<std::uint64_t, std::uint32_t> slot_of_pair_;
};

// Parses files on every core while the caller takes the results in file
// order; results are handed over as soon as they are ready.
class ParallelParser {
 public:
  explicit ParallelParser(const std::vector<std::filesystem::path>& files)
      : files_(files), results_(files.size()), ready_(files.size(), false) {
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, files.size()));
    for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
  }
  ~ParallelParser() {
    stop_ = true;
    for (auto& w : workers_) w.join();
  }
  ParallelParser(const ParallelParser&) = delete;
  ParallelParser& operator=(const ParallelParser&) = delete;

  // The titles of file i, once parsed. Each i is taken once.
  std::vector<std::string> take(std::size_t i) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return ready_[i]; });
    return std::move(results_[i]);
  }

 private:
  void work() {
    for (std::size_t i; !stop_ && (i = next_.fetch_add(1)) < files_.size();) {
      std::vector<std::string> titles = parse_txt_file_robust(files_[i]);
      {
        std::lock_guard lock(mutex_);
        results_[i] = std::move(titles);
        ready_[i] = true;
      }
      done_.notify_all();
    }
  }

  const std::vector<std::filesystem::path>& files_;
  std::vector<std::vector<std::string>> results_;
  std::vector<bool> ready_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::thread> workers_;
};

}  // namespace

bool is_export_name(const std::filesystem::path& name) {
  std::u8string u8 = name.u8string();
  std::string lower = text::to_lower(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
  return lower.ends_with(".txt");
}

void merge_transitions(const std::vector<std::string>& titles, TransitionGraph& transitions) {
  for (std::size_t k = 1; k < titles.size(); ++k) {
    transitions[titles[k - 1]][titles[k]] += 1;
  }
}

TransitionGraph& parse_and_merge_transitions(const std::filesystem::path& filepath,
                                             TransitionGraph& transitions) {
  merge_transitions(parse_txt_file_robust(filepath), transitions);
  return transitions;
}

ImportResult load_history_from_txt(const std::optional<std::filesystem::path>& folder_path,
                                   ProgressQueue* q) {
  ImportResult result;
  std::error_code ec;
  if (!folder_path || !std::filesystem::exists(*folder_path, ec)) return result;

  std::vector<std::filesystem::path> exports;
  for (const auto& entry : std::filesystem::directory_iterator(*folder_path)) {
    if (is_export_name(entry.path().filename())) exports.push_back(entry.path());
  }
  result.total_files = exports.size();

  PairCounter counter;
  {
    ParallelParser parser(exports);
    for (std::size_t i = 0; i < exports.size(); ++i) {
      if (q) {
        q->post({ProgressKind::status, "Loading " + std::to_string(i + 1) + " of " +
                                           std::to_string(exports.size()) + " files..."});
      }
      counter.add(parser.take(i));
    }
  }
  result.raw_transitions = counter.to_graph();
  return result;
}

}  // namespace mixlore::history
