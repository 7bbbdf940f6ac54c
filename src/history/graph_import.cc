#include "history/graph_import.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "history/export_reader.h"
#include "history/history_file.h"
#include "text/text.h"

namespace mixlore::history {
namespace {

// Counts pairs of adjacent titles by title number, keeping the order in
// which keys and successors first occur, and builds the graph once at the
// end: one lookup by text per play instead of two nested lookups per pair.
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
      SuccessorMap& successors = graph[ids_.entry(key).first];
      successors.reserve(successors_[key].size());
      for (const auto& [next, n] : successors_[key]) successors[ids_.entry(next).first] = n;
    }
    return graph;
  }

 private:
  std::uint32_t intern(const std::string& title) {
    auto [id, inserted] = ids_.insert(title);
    if (inserted) successors_.emplace_back();
    return static_cast<std::uint32_t>(id);
  }

  void count(std::uint32_t key, std::uint32_t next) {
    std::uint32_t& slot = slot_of_pair_.find_or_insert(std::uint64_t{key} << 32 | next);
    if (slot == PairIndex::kMissing) {
      if (successors_[key].empty()) key_order_.push_back(key);
      slot = static_cast<std::uint32_t>(successors_[key].size());
      successors_[key].emplace_back(next, 0);
    }
    successors_[key][slot].second += 1;
  }

  // An open-addressing map from a pair of title numbers to the pair's slot
  // among its key's successors.
  class PairIndex {
   public:
    static constexpr std::uint32_t kMissing = 0xFFFFFFFF;

    std::uint32_t& find_or_insert(std::uint64_t pair) {
      if (2 * (used_ + 1) > keys_.size()) grow();
      std::size_t mask = keys_.size() - 1;
      for (std::size_t i = hash(pair) & mask;; i = (i + 1) & mask) {
        if (keys_[i] == pair) return values_[i];
        if (keys_[i] == kEmpty) {
          keys_[i] = pair;
          ++used_;
          return values_[i] = kMissing;
        }
      }
    }

   private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    static std::size_t hash(std::uint64_t pair) {
      return static_cast<std::size_t>((pair * 0x9E3779B97F4A7C15ULL) >> 20);
    }
    void grow() {
      std::vector<std::uint64_t> keys(std::max<std::size_t>(1024, keys_.size() * 2), kEmpty);
      std::vector<std::uint32_t> values(keys.size());
      std::size_t mask = keys.size() - 1;
      for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == kEmpty) continue;
        std::size_t j = hash(keys_[i]) & mask;
        while (keys[j] != kEmpty) j = (j + 1) & mask;
        keys[j] = keys_[i];
        values[j] = values_[i];
      }
      keys_.swap(keys);
      values_.swap(values);
    }
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_;
    std::size_t used_ = 0;
  };

  OrderedMap<std::monostate> ids_;  // title -> its number (its position)
  std::vector<std::vector<std::pair<std::uint32_t, std::int64_t>>> successors_;
  std::vector<std::uint32_t> key_order_;
  PairIndex slot_of_pair_;
};

// Parses files on every core while the caller takes the results in file
// order; results are handed over as soon as they are ready.
class ParallelParser {
 public:
  explicit ParallelParser(const std::vector<std::filesystem::path>& files)
      : files_(files), results_(files.size()), failures_(files.size()), ready_(files.size(), false) {
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, files.size()));
    for (unsigned t = 0; t < threads; ++t) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // no thread to be had: fewer workers, or the caller parses
      }
    }
  }
  ~ParallelParser() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    done_.notify_all();
    for (auto& w : workers_) w.join();
  }
  ParallelParser(const ParallelParser&) = delete;
  ParallelParser& operator=(const ParallelParser&) = delete;

  // The sets of file i, once read. Each i is taken once. Rethrows what a
  // worker met while reading it (the readers themselves never throw).
  std::vector<TitleSet> take(std::size_t i) {
    if (workers_.empty()) return read_history_file(files_[i]);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return ready_[i]; });
    if (failures_[i]) std::rethrow_exception(failures_[i]);
    return std::move(results_[i]);
  }

 private:
  void work() {
    for (std::size_t i; !stop_ && (i = next_.fetch_add(1)) < files_.size();) {
      const std::uintmax_t bytes = parse_cost(files_[i]);
      if (!take_budget(bytes)) return;
      std::vector<TitleSet> sets;
      std::exception_ptr failure;
      try {
        sets = read_history_file(files_[i]);
      } catch (...) {
        failure = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        in_flight_ -= bytes;
        results_[i] = std::move(sets);
        failures_[i] = std::move(failure);
        ready_[i] = true;
      }
      done_.notify_all();
    }
  }

  // The bytes that parsing `file` holds in memory, as far as its size tells.
  static std::uintmax_t parse_cost(const std::filesystem::path& file) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(file, ec);
    return ec || size > MAX_EXPORT_BYTES ? 0 : size;
  }

  // Waits until `bytes` more fit into the budget of exports parsed at once
  // (or none is being parsed); false when the parser is stopped meanwhile.
  bool take_budget(std::uintmax_t bytes) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return stop_ || in_flight_ == 0 || in_flight_ + bytes <= kParseBudget; });
    if (stop_) return false;
    in_flight_ += bytes;
    return true;
  }

  // Bytes of exports parsed at once, at most: real exports take kilobytes
  // and all parse side by side, while large ones take turns, so that memory
  // stays within a few times the largest export.
  static constexpr std::uintmax_t kParseBudget = std::uintmax_t{64} << 20;

  const std::vector<std::filesystem::path>& files_;
  std::vector<std::vector<TitleSet>> results_;
  std::vector<std::exception_ptr> failures_;
  std::vector<bool> ready_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::uintmax_t in_flight_ = 0;  // bytes of the exports being parsed; guarded by mutex_
  std::condition_variable done_;
  std::vector<std::thread> workers_;
};

}  // namespace

bool is_export_name(const std::filesystem::path& name) {
  std::u8string u8 = name.u8string();
  std::string lower =
      text::to_lower(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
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
    if (is_history_file_name(entry.path().filename())) exports.push_back(entry.path());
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
      for (const TitleSet& set : parser.take(i)) counter.add(set);
    }
  }
  result.raw_transitions = counter.to_graph();
  return result;
}

}  // namespace mixlore::history
