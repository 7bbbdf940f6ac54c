// The window left running for a long time under a steady load, as in a long
// DJ set: does it stay fast, small and free of errors?
//
//   xvfb-run -a build/bench/soak_bench [--minutes N]   (default 30)
//
// The real App runs on a real Tk interpreter with a generated history of
// about 3,000 titles and a logs folder holding one log, and meanwhile:
//  - a writer thread appends 50 lines a second to the log, one in every
//    hundred (about every 2 s, at a random moment) about a loaded track of
//    the history ("... The cache C:\Music\<title>.mp3 was requested");
//  - the GUI thread types words into the search box from Tk timers, letter
//    by letter (KeyPress and KeyRelease), then clears them with BackSpace,
//    over and over;
//  - 10 s into every minute the data is reloaded as "Force Refresh" does,
//    and the run waits for that load to end before starting another.
// Every minute one line goes to standard output: resident memory (current
// and peak), the live-import lag (from writing a loaded-track line until the
// search box shows its keywords; median and largest), imports lost (not
// shown within 10 s), the reload's duration, the keys typed and those that
// changed nothing, the search time per key release, how late the typing
// timer fired at most (a stall of the GUI thread), and the Tcl background
// errors so far.
//
// At the end the rule and the verdict are printed; the exit status is 1
// when the verdict is FAIL.
//
// A plain program rather than a Google Benchmark one: it is one long run
// that reports as it goes and ends in a verdict, which does not fit a
// framework that repeats a body and averages it.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/widgets.h"
#include "history_generator.h"
#include "live/keywords.h"
#include "tk/tk.h"
#include "util/diagnostics.h"

namespace {

using namespace mixlore;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace w = app::widgets;

constexpr int DEFAULT_MINUTES = 30;
constexpr auto MINUTE = std::chrono::seconds(60);
constexpr auto RELOAD_OFFSET = std::chrono::seconds(10);
// A loaded track whose keywords have not reached the box by then is lost.
constexpr auto LOST_AFTER = std::chrono::seconds(10);
constexpr auto LINE_EVERY = std::chrono::milliseconds(20);  // 50 lines a second
constexpr int LINES_PER_TRACK = 100;                         // a loaded track every 2 s
constexpr int KEY_MS = 120;                                 // between two keys
constexpr int WORD_PAUSE_MS = 700;                           // after a word, before clearing

// The verdict's thresholds.
constexpr double RSS_GROWTH_FACTOR = 1.20;
constexpr double RSS_GROWTH_SLACK_MIB = 10.0;
constexpr double LAG_GROWTH_FACTOR = 2.0;
constexpr double LAG_GROWTH_SLACK_S = 0.3;

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// ---- Figures ----------------------------------------------------------------

struct Memory {
  double rss_mib = 0;  // resident now
  double hwm_mib = 0;  // resident at most, so far
};

Memory read_memory() {
  Memory m;
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  m.rss_mib = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
              (1024.0 * 1024.0);
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) m.hwm_mib = std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return m;
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double largest(const std::vector<double>& values) {
  return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

// What one minute of the run saw.
struct Minute {
  std::vector<double> lags_s;
  std::vector<double> search_ms;
  std::vector<double> reloads_s;  // loads that ended in this minute
  int lost = 0;
  int keys = 0;
  int ignored_keys = 0;  // letters or BackSpaces that left the box as it was
  int keys_while_loading = 0;
  int refocused = 0;  // words that found the focus away from the search box
  double stall_max_ms = 0;
  Memory memory;
};

// ---- The log writer ---------------------------------------------------------

// A loaded-track line written to the log, waiting for its keywords to show.
struct Import {
  std::string keywords;
  Clock::time_point written;
};

// Appends lines to the log from a thread of its own; one line in every
// LINES_PER_TRACK names a loaded track, at a random place in the middle half
// of its block. The watcher and the window's poller wake on cycles of their
// own; a track loaded at a fixed beat would meet them at one phase for
// minutes on end, so that a minute's lags would all be alike and differ from
// the next minute's for no reason of the program's. pending() and settle()
// are safe to call from any thread.
class LogWriter {
 public:
  struct Track {
    std::string title;
    std::string keywords;
  };

  LogWriter(fs::path log, std::vector<Track> tracks)
      : log_(std::move(log)), tracks_(std::move(tracks)) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  bool pending() const {
    std::lock_guard lock(mutex_);
    return !pending_.empty();
  }
  // Removes the imports for which `shown` holds, and those written before
  // `lost_before`; returns how long each shown one took, and appends the
  // lost ones to `lost`.
  template <class Shown>
  std::vector<double> settle(Shown shown, Clock::time_point now, Clock::time_point lost_before,
                             std::vector<Import>& lost) {
    std::vector<double> lags;
    std::lock_guard lock(mutex_);
    std::erase_if(pending_, [&](const Import& import) {
      if (shown(import.keywords)) {
        lags.push_back(seconds_between(import.written, now));
        return true;
      }
      if (import.written < lost_before) {
        lost.push_back(import);
        return true;
      }
      return false;
    });
    return lags;
  }
  long written_lines() const { return lines_.load(); }

 private:
  void run(std::stop_token stop) {
    std::FILE* out = std::fopen(log_.c_str(), "ab");
    if (!out) return;
    Clock::time_point next = Clock::now();
    std::size_t track = 0;
    std::minstd_rand random(2026);
    long track_line = 0;
    for (long line = 0; !stop.stop_requested(); ++line) {
      if (line % LINES_PER_TRACK == 0) {
        track_line = line + LINES_PER_TRACK / 4 + static_cast<long>(random() % (LINES_PER_TRACK / 2));
      }
      if (line == track_line) {
        const Track& t = tracks_[track++ % tracks_.size()];
        write(out, "[deck] The cache C:\\Music\\" + t.title + ".mp3 was requested", &t.keywords);
      } else {
        write(out, "[audio] buffer " + std::to_string(line) + " filled, level ok", nullptr);
      }
      lines_.store(line + 1);
      next += LINE_EVERY;
      std::this_thread::sleep_until(next);
    }
    std::fclose(out);
  }

  // Writes one line, noting the time just before for a loaded track.
  void write(std::FILE* out, const std::string& body, const std::string* keywords) {
    std::string text = "03:12:45.120 " + body + "\r\n";
    if (keywords) {
      std::lock_guard lock(mutex_);
      pending_.push_back({*keywords, Clock::now()});
    }
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
  }

  const fs::path log_;
  const std::vector<Track> tracks_;
  std::atomic<long> lines_{0};
  mutable std::mutex mutex_;
  std::deque<Import> pending_;  // guarded by mutex_
  std::jthread thread_;         // last: it uses everything above
};

// Tracks of the history whose loaded-track line gives two keywords, each
// differing from the one before, so that every import changes the box and a
// single typed word can never be mistaken for one.
std::vector<LogWriter::Track> loadable_tracks(const std::vector<std::string>& titles) {
  std::vector<LogWriter::Track> tracks;
  // A stride through the sorted titles, so that artists alternate.
  for (std::size_t k = 0, i = 0; k < titles.size(); ++k, i = (i + 97) % titles.size()) {
    std::string line = "x [deck] The cache C:\\Music\\" + titles[i] + ".mp3 was requested";
    std::string keywords = live::keywords_for_log_line(line);
    if (keywords.find(' ') == std::string::npos) continue;
    if (!tracks.empty() && tracks.back().keywords == keywords) continue;
    tracks.push_back({titles[i], std::move(keywords)});
  }
  // The writer starts over after the last one.
  if (tracks.size() > 1 && tracks.back().keywords == tracks.front().keywords) tracks.pop_back();
  return tracks;
}

// ---- The typist -------------------------------------------------------------

// Words of plain ASCII letters from the titles, as a DJ would type them.
std::vector<std::string> typing_words(const std::vector<std::string>& titles) {
  std::set<std::string> words;
  for (const std::string& title : titles) {
    std::string word;
    for (char c : title + " ") {
      if (std::isalpha(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        continue;
      }
      if (word.size() >= 3 && word.size() <= 8) words.insert(word);
      word.clear();
    }
  }
  return {words.begin(), words.end()};
}

// Types into the search box from Tk timers: a word letter by letter, a
// pause, End and BackSpace until the box is empty, the next word.
class Typist {
 public:
  Typist(tk::Interpreter& tcl, const app::App& window, std::vector<std::string> words)
      : tcl_(tcl), window_(window), words_(std::move(words)) {}
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;
  ~Typist() {
    if (timer_) tcl_.cancel(*timer_);
  }

  void start(Minute* minute) {
    minute_ = minute;
    schedule(KEY_MS);
  }
  void count_into(Minute* minute) { minute_ = minute; }

 private:
  void schedule(int milliseconds) {
    due_ = Clock::now() + std::chrono::milliseconds(milliseconds);
    timer_ = tcl_.after(milliseconds, [this] {
      timer_.reset();
      double late_ms = std::chrono::duration<double, std::milli>(Clock::now() - due_).count();
      minute_->stall_max_ms = std::max(minute_->stall_max_ms, late_ms);
      schedule(step());
    });
  }

  // One key; returns the pause before the next.
  int step() {
    std::string box = tcl_.call({w::SEARCH_BOX, "get"});
    if (letter_ == 0 && !clearing_) {
      word_ = words_[next_word_++ % words_.size()];
      if (tcl_.call({"focus"}) != w::SEARCH_BOX) {
        ++minute_->refocused;
        tcl_.call({"focus", "-force", w::SEARCH_BOX});
      }
    }
    if (!clearing_) {
      std::string letter(1, word_[letter_++]);
      // Only ASCII letters are typed: one more byte in the box.
      if (press(letter.c_str()).size() != box.size() + 1) ++minute_->ignored_keys;
      if (letter_ < word_.size()) return KEY_MS;
      letter_ = 0;
      clearing_ = true;
      press("End");
      return WORD_PAUSE_MS;
    }
    if (box.empty()) {
      clearing_ = false;
      return KEY_MS;
    }
    if (press("BackSpace").size() >= box.size()) ++minute_->ignored_keys;
    return KEY_MS;
  }

  // Presses and releases `keysym` and returns the box's text after it. The
  // release, which searches, is timed.
  std::string press(const char* keysym) {
    tcl_.call({"event", "generate", w::SEARCH_BOX, "<KeyPress>", "-keysym", keysym});
    Clock::time_point before = Clock::now();
    tcl_.call({"event", "generate", w::SEARCH_BOX, "<KeyRelease>", "-keysym", keysym});
    minute_->search_ms.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    ++minute_->keys;
    if (window_.loader().loading()) ++minute_->keys_while_loading;
    return tcl_.call({w::SEARCH_BOX, "get"});
  }

  tk::Interpreter& tcl_;
  const app::App& window_;
  const std::vector<std::string> words_;
  Minute* minute_ = nullptr;
  std::optional<tk::TimerToken> timer_;
  Clock::time_point due_;
  std::size_t next_word_ = 0;
  std::string word_;
  std::size_t letter_ = 0;
  bool clearing_ = false;
};

// ---- The window's surroundings ----------------------------------------------

class SilentDialogs : public app::Dialogs {
 public:
  std::optional<fs::path> choose_folder(const std::string&) override { return {}; }
  void show_error(const std::string& title, const std::string& message,
                  const std::string&) override {
    ++errors;
    std::fprintf(stderr, "error box: %s: %s\n", title.c_str(), message.c_str());
  }
  void show_warning(const std::string&, const std::string&, const std::string&) override {}
  void show_info(const std::string&, const std::string&, const std::string&) override {}

  int errors = 0;
};

// Holds no key: the AI features stay out of the run.
class NoKeyStore : public ai::CredentialStore {
 public:
  void save(const std::string&) override {}
  std::optional<std::string> load() override { return std::nullopt; }
};

struct Folders {
  fs::path root;
  fs::path history;
  fs::path logs;
  fs::path log;
};

Folders make_folders() {
  Folders f;
  f.root = fs::temp_directory_path() / ("mixlore-soak-bench-" + std::to_string(getpid()));
  f.history = f.root / "History Export";
  f.logs = f.root / "Logs";
  f.log = f.logs / "session.log";
  fs::remove_all(f.root);
  fs::create_directories(f.logs);
  fs::create_directories(f.root / "data");
  std::ofstream(f.log, std::ios::binary).flush();
  testing::HistoryOptions options;
  options.tracks = 4000;
  options.exports = 100;
  options.plays_per_export = 100;
  options.seed = 2026;
  testing::write_history_folder(f.history, options);
  return f;
}

platform::DataLocations locations(const Folders& f) {
  platform::DataLocations l;
  l.home_dir = f.root;
  l.default_history_folder = f.history;
  l.logs_folder = f.logs;
  l.app_data_dir = f.root / "data";
  l.cache_file = f.root / "data" / "cache.bin";
  return l;
}

// ---- The run ----------------------------------------------------------------

class Soak {
 public:
  Soak(int minutes, const Folders& folders) : minutes_(minutes), folders_(folders) {}

  // Runs the window for the given minutes; false when it could not start.
  bool run() {
    tk::Interpreter tcl("soak_bench");
    tcl.on_background_error([this](const std::string& message) {
      ++background_errors_;
      std::fprintf(stderr, "Tcl background error: %s\n", message.c_str());
    });
    app::AiConnections ai;
    ai.key_store = std::make_shared<NoKeyStore>();
    app::App window(tcl, locations(folders_), dialogs_, app::Availability{}, ai);
    Clock::time_point started = Clock::now();
    while (window.loader().loading()) tcl.do_one_event(true);
    const std::vector<std::string>& titles = window.browser().history().all_known_songs;
    std::printf("first load: %.2f s, %zu known titles\n", seconds_between(started, Clock::now()),
                titles.size());
    std::vector<LogWriter::Track> tracks = loadable_tracks(titles);
    std::vector<std::string> words = typing_words(titles);
    if (tracks.empty() || words.empty()) {
      std::printf("the history gave no tracks or words to use\n");
      return false;
    }
    tcl.call({"focus", "-force", w::SEARCH_BOX});
    tcl.update();

    minutes_seen_.resize(static_cast<std::size_t>(minutes_));
    Typist typist(tcl, window, std::move(words));
    typist.start(&minutes_seen_[0]);
    LogWriter writer(folders_.log, std::move(tracks));
    // Every change of the search box's text passes through this trace, so
    // keywords that show for an instant (one timer event may run the log
    // poller and the typist back to back) are seen all the same.
    tcl.create_command("soak::box_changed", [&](auto) {
      settle_imports(tcl, writer);
      return tk::Flow::ok;
    });
    tcl.call({w::SEARCH_BOX, "configure", "-textvariable", "::soak_box"});
    tcl.call({"trace", "add", "variable", "::soak_box", "write", "soak::box_changed"});
    print_header();
    drive(tcl, window, typist, writer);
    std::printf("log lines written: %ld\n", writer.written_lines());
    // The loader writes into our folder: let a load under way end first.
    while (window.loader().loading()) tcl.do_one_event(true);
    tcl.call({"trace", "remove", "variable", "::soak_box", "write", "soak::box_changed"});
    return true;
  }

  // Prints the rule and the verdict; returns whether it passed.
  bool verdict() const;

 private:
  void drive(tk::Interpreter& tcl, app::App& window, Typist& typist, LogWriter& writer);
  void settle_imports(tk::Interpreter& tcl, LogWriter& writer);
  void print_header() const;
  void print_minute(std::size_t index) const;

  const int minutes_;
  const Folders& folders_;
  SilentDialogs dialogs_;
  int background_errors_ = 0;
  std::vector<Minute> minutes_seen_;
  std::size_t minute_ = 0;  // the one under way
  Clock::time_point start_;
  std::optional<Clock::time_point> reload_started_;  // set by the reload's timer
};

void Soak::drive(tk::Interpreter& tcl, app::App& window, Typist& typist, LogWriter& writer) {
  start_ = Clock::now();
  bool reload_due = true;
  while (minute_ < minutes_seen_.size()) {
    tcl.do_one_event(true);
    Clock::time_point now = Clock::now();
    Minute& current = minutes_seen_[minute_];
    settle_imports(tcl, writer);
    if (reload_started_ && !window.loader().loading()) {
      current.reloads_s.push_back(seconds_between(*reload_started_, now));
      reload_started_.reset();
    }
    Clock::time_point minute_start = start_ + MINUTE * minute_;
    if (reload_due && !reload_started_ && now >= minute_start + RELOAD_OFFSET) {
      // From a timer, as the button's command runs from the event loop.
      tcl.after(0, [this, &tcl] {
        reload_started_ = Clock::now();
        tcl.call({w::FORCE_REFRESH_BUTTON, "invoke"});
      });
      reload_due = false;
    }
    if (now >= minute_start + MINUTE) {
      current.memory = read_memory();
      print_minute(minute_);
      if (++minute_ < minutes_seen_.size()) typist.count_into(&minutes_seen_[minute_]);
      reload_due = true;
    }
  }
}

// Looks at the search box whenever a loaded track is waiting to show.
void Soak::settle_imports(tk::Interpreter& tcl, LogWriter& writer) {
  if (minute_ >= minutes_seen_.size() || !writer.pending()) return;
  Minute& minute = minutes_seen_[minute_];
  Clock::time_point now = Clock::now();
  std::string box = tcl.call({w::SEARCH_BOX, "get"});
  std::vector<Import> lost;
  std::vector<double> lags = writer.settle(
      [&](const std::string& keywords) { return keywords == box; }, now, now - LOST_AFTER, lost);
  minute.lags_s.insert(minute.lags_s.end(), lags.begin(), lags.end());
  minute.lost += static_cast<int>(lost.size());
  for (const Import& import : lost) {
    std::fprintf(stderr, "lost import: \"%s\" written at %.1f s, not shown in %.0f s\n",
                 import.keywords.c_str(), seconds_between(start_, import.written),
                 std::chrono::duration<double>(LOST_AFTER).count());
  }
}

void Soak::print_header() const {
  std::printf("%4s %8s %8s %7s %8s %8s %4s %9s %6s %7s %7s %8s %9s %9s %6s %8s\n", "min", "rss_MiB",
              "hwm_MiB", "imports", "lag_med", "lag_max", "lost", "reload_s", "keys", "ignored",
              "in_load", "refocus", "search_ms", "srch_max", "stall", "bgerrors");
  std::fflush(stdout);
}

void Soak::print_minute(std::size_t index) const {
  const Minute& m = minutes_seen_[index];
  std::string reloads;
  for (double r : m.reloads_s) {
    char figure[32];
    std::snprintf(figure, sizeof figure, "%s%.1f", reloads.empty() ? "" : ",", r);
    reloads += figure;
  }
  std::printf("%4zu %8.1f %8.1f %7zu %8.3f %8.3f %4d %9s %6d %7d %7d %8d %9.2f %9.1f %6.0f %8d\n",
              index + 1, m.memory.rss_mib, m.memory.hwm_mib, m.lags_s.size(), median(m.lags_s),
              largest(m.lags_s), m.lost, reloads.empty() ? "-" : reloads.c_str(), m.keys,
              m.ignored_keys, m.keys_while_loading, m.refocused, median(m.search_ms),
              largest(m.search_ms), m.stall_max_ms, background_errors_);
  std::fflush(stdout);
}

bool Soak::verdict() const {
  const Minute& first = minutes_seen_.front();
  const Minute& last = minutes_seen_.back();
  int lost = 0;
  int reloads = 0;
  bool minute_without_import = false;
  for (const Minute& m : minutes_seen_) {
    lost += m.lost;
    reloads += static_cast<int>(m.reloads_s.size());
    minute_without_import = minute_without_import || m.lags_s.empty();
  }
  double rss_limit = first.memory.rss_mib * RSS_GROWTH_FACTOR + RSS_GROWTH_SLACK_MIB;
  double lag_limit = median(first.lags_s) * LAG_GROWTH_FACTOR + LAG_GROWTH_SLACK_S;
  std::printf("\nRSS after 1 minute %.1f MiB, at the end %.1f MiB, peak %.1f MiB\n",
              first.memory.rss_mib, last.memory.rss_mib, last.memory.hwm_mib);
  std::printf("lag median: first minute %.3f s, last minute %.3f s\n", median(first.lags_s),
              median(last.lags_s));
  std::printf("reloads ended: %d, error boxes: %d, lost imports: %d, background errors: %d\n",
              reloads, dialogs_.errors, lost, background_errors_);
  std::printf(
      "rule: FAIL when any Tcl background error, any error box, any lost import, a minute with "
      "no import shown, RSS at the end > 1-minute RSS x %.2f + %.0f MiB (%.1f MiB), or the "
      "last minute's median lag > first minute's x %.1f + %.1f s (%.3f s)\n",
      RSS_GROWTH_FACTOR, RSS_GROWTH_SLACK_MIB, rss_limit, LAG_GROWTH_FACTOR, LAG_GROWTH_SLACK_S,
      lag_limit);
  std::vector<std::string> failures;
  if (background_errors_ > 0) failures.push_back("background errors");
  if (dialogs_.errors > 0) failures.push_back("error boxes");
  if (lost > 0) failures.push_back("lost imports");
  if (minute_without_import) failures.push_back("a minute with no import shown");
  if (last.memory.rss_mib > rss_limit) failures.push_back("memory growth");
  if (median(last.lags_s) > lag_limit) failures.push_back("lag growth");
  std::string reasons;
  for (const std::string& f : failures) reasons += (reasons.empty() ? "" : ", ") + f;
  std::printf("verdict: %s%s\n", failures.empty() ? "PASS" : "FAIL",
              failures.empty() ? "" : (" (" + reasons + ")").c_str());
  std::fflush(stdout);
  return failures.empty();
}

std::optional<int> parse_minutes(int argc, char** argv) {
  int minutes = DEFAULT_MINUTES;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--minutes" && i + 1 < argc) {
      char* end = nullptr;
      long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < 1 || value > 24 * 60) return std::nullopt;
      minutes = static_cast<int>(value);
    } else {
      return std::nullopt;
    }
  }
  return minutes;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<int> minutes = parse_minutes(argc, argv);
  if (!minutes) {
    std::fprintf(stderr, "usage: soak_bench [--minutes N]\n");
    return 2;
  }
  set_diagnostic_stream(stderr);
  Folders folders = make_folders();
  std::printf("soak: %d minutes, history in %s\n", *minutes, folders.history.c_str());
  Soak soak(*minutes, folders);
  bool ran = soak.run();
  bool passed = ran && soak.verdict();
  std::error_code ec;
  fs::remove_all(folders.root, ec);
  return passed ? 0 : 1;
}
