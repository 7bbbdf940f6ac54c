#include "app/app.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "ai/prompt.h"
#include "ai/request_language.h"
#include "app/theme.h"
#include "browser/suggestions.h"
#include "history/load_job.h"
#include "text/text.h"
#include "util/diagnostics.h"

namespace mixlore::app {
namespace {

namespace w = widgets;
using tk::Word;

Word font() { return Word{FONT_FAMILY, FONT_SIZE}; }

const std::string LIVE_IMPORT_MARK = " | Live Import: ON";

constexpr int kProgressPollMs = 100;
constexpr int kFirstAiPollMs = 100;
constexpr int kAiPollMs = 200;
constexpr int kFirstLogPollMs = 100;
constexpr int kLogPollMs = 200;
constexpr int kKeyPollMs = 50;
// How long closing the window waits for the log watcher to end.
constexpr std::chrono::seconds kWatcherStopWait{1};
// Rows of the track list filled at once after a search (more than a window
// shows), and per step of the event loop after that.
constexpr std::size_t kFirstRows = 100;
constexpr std::size_t kRowsPerChunk = 2000;

// Runs `step`, then `next`, also when `step` throws (the failure goes on to
// the event loop's error handler): a poller must reschedule itself whatever
// its tick did.
template <class Step, class Next>
void then_always(Step step, Next next) {
  try {
    step();
  } catch (...) {
    next();
    throw;
  }
  next();
}

}  // namespace

BackgroundThread::BackgroundThread(std::function<void()> body) {
  std::promise<void> ended;
  ended_ = ended.get_future().share();
  thread_ = std::thread([body = std::move(body), ended = std::move(ended)]() mutable {
    body();
    ended.set_value();
  });
}

BackgroundThread& BackgroundThread::operator=(BackgroundThread&& other) noexcept {
  if (this != &other) {
    release();
    thread_ = std::move(other.thread_);
    ended_ = std::move(other.ended_);
  }
  return *this;
}

BackgroundThread::~BackgroundThread() { release(); }

bool BackgroundThread::finished() const { return wait_for(std::chrono::milliseconds(0)); }

bool BackgroundThread::wait_for(std::chrono::milliseconds timeout) const {
  return !ended_.valid() || ended_.wait_for(timeout) == std::future_status::ready;
}

void BackgroundThread::join() {
  if (thread_.joinable()) thread_.join();
}

// Once its body has returned, the thread has only its own end left to run:
// joining it does not keep anyone waiting.
void BackgroundThread::release() noexcept {
  if (!thread_.joinable()) return;
  if (finished()) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

std::optional<std::string> startup_warning(const Availability& availability) {
  if (!availability.ai_enabled) {
    return "The Gemini client library (libcurl) was not found.\n"
           "AI features will be disabled.\n"
           "\n"
           "Please install it by running:\n"
           "sudo apt-get install libcurl4-openssl-dev";
  }
  if (!availability.keyboard_detection_enabled && availability.running_on_windows) {
    return "The Windows keyboard layout functions (user32) were not found.\n"
           "Keyboard language detection will be disabled.\n"
           "\n"
           "To enable it, run:\n"
           "the Windows build of Mixlore";
  }
  return std::nullopt;
}

App::App(tk::Interpreter& tcl, platform::DataLocations locations, Dialogs& dialogs,
         Availability availability, AiConnections ai)
    : tcl_(tcl),
      locations_(std::move(locations)),
      dialogs_(dialogs),
      availability_(availability),
      ai_(std::move(ai)) {
  if (!ai_.key_store) ai_.key_store = ai::platform_credential_store();
  tcl_.call({"wm", "attributes", ".", "-topmost", 1});
  tcl_.call({"wm", "geometry", ".", "700x450"});
  tcl_.call({".", "configure", "-background", COLORS.bg_main});
  tcl_.call({"wm", "withdraw", "."});
  tcl_.call({"wm", "title", ".", "Mixlore " + std::string(APP_VERSION)});
  tcl_.call({"wm", "deiconify", "."});
  setup_ui();
}

// Binds `command` (a C++ command) on the widget itself, so that it runs
// before the class bindings; `substitutions` (such as "%K") are passed on.
void App::bind(const char* widget, const char* event, const std::string& command,
               std::initializer_list<const char*> substitutions) {
  std::vector<Word> script{Word(command)};
  for (const char* s : substitutions) script.emplace_back(s);
  tcl_.call({"bind", widget, event, Word(std::move(script))});
}

void App::setup_ui() {
  start_key_load();
  build_menu();
  build_top_row();
  build_panes();
  tcl_.call({"label", w::status_label, "-text", "Loading history...", "-anchor", "w", "-background",
             COLORS.bg_main, "-foreground", COLORS.fg_text, "-font", font()});
  tcl_.call(
      {"pack", w::status_label, "-side", "bottom", "-fill", "x", "-padx", 10, "-pady", Word{0, 5}});

  history_folder_ = platform::first_history_folder(locations_);
  process_history_data_with_progress();

  start_log_monitor();

  ai_queue_ = std::make_shared<MessageQueue<AiAnswer>>();
  schedule_poll(ai_poll_, kFirstAiPollMs, &App::check_ai_queue);

  show_startup_warning();
}

void App::build_menu() {
  tcl_.call({"menu", w::menu_bar});
  tcl_.call({"menu", w::api_menu, "-tearoff", 0});
  tcl_.call({w::menu_bar, "add", "cascade", "-label", "API", "-menu", w::api_menu});
  if (availability_.ai_enabled) {
    tcl_.create_command("mixlore::open_ai_settings_window", [this](auto) {
      open_ai_settings_window();
      return tk::Flow::ok;
    });
    tcl_.call({w::api_menu, "add", "command", "-label", "API Settings...", "-command",
               "mixlore::open_ai_settings_window"});
  } else {
    tcl_.call({w::api_menu, "add", "command", "-label", "API Settings... (disabled)", "-state",
               "disabled"});
  }
  tcl_.call({".", "configure", "-menu", w::menu_bar});
}

void App::build_top_row() {
  tcl_.call({"frame", w::top_frame, "-background", COLORS.bg_main});
  tcl_.call({"pack", w::top_frame, "-fill", "x", "-padx", 10, "-pady", 5});

  tcl_.create_command("mixlore::change_history_folder", [this](auto) {
    change_history_folder();
    return tk::Flow::ok;
  });
  tcl_.create_command("mixlore::force_refresh_data", [this](auto) {
    force_refresh_data();
    return tk::Flow::ok;
  });
  tcl_.call({"button", w::change_folder_button, "-text", "Change Folder...", "-background",
             "#555555", "-foreground", "#FFFFFF", "-relief", "flat", "-font", font(), "-command",
             "mixlore::change_history_folder"});
  tcl_.call({"pack", w::change_folder_button, "-side", "left", "-padx", Word{0, 10}});
  tcl_.call({"button", w::refresh_button, "-text", "Force Refresh", "-background", "#AC3939",
             "-foreground", "#FFFFFF", "-relief", "flat", "-font", font(), "-command",
             "mixlore::force_refresh_data"});
  tcl_.call({"pack", w::refresh_button, "-side", "left", "-padx", Word{0, 10}});
  tcl_.call({"label", ".top.prompt", "-text", "Type or wait for auto-import:", "-background",
             COLORS.bg_main, "-foreground", COLORS.fg_text, "-font", font()});
  tcl_.call({"pack", ".top.prompt", "-side", "left"});

  tcl_.call({"entry", w::entry, "-background", COLORS.bg_widget, "-foreground", COLORS.fg_text,
             "-insertbackground", COLORS.cursor, "-relief", "flat", "-font", font()});
  tcl_.call({"pack", w::entry, "-fill", "x", "-expand", 1, "-side", "left", "-padx", 5});
  tcl_.create_command("mixlore::update_search_results", [this](auto) {
    update_search_results();
    return tk::Flow::ok;
  });
  bind(w::entry, "<KeyRelease>", "mixlore::update_search_results");
}

void App::build_panes() {
  tcl_.call({"panedwindow", w::panes, "-sashwidth", 8, "-background", COLORS.bg_main, "-showhandle",
             1, "-handlepad", 12, "-handlesize", 8, "-sashrelief", "ridge"});
  tcl_.call({"pack", w::panes, "-fill", "both", "-expand", 1, "-padx", 10, "-pady", Word{0, 5}});

  tcl_.call({"frame", ".panes.left", "-background", COLORS.bg_main});
  tcl_.call({w::panes, "add", ".panes.left", "-minsize", 200});
  tcl_.call({"label", ".panes.left.label", "-text", "Select a track from the list:", "-background",
             COLORS.bg_main, "-foreground", COLORS.fg_text, "-font", font()});
  tcl_.call({"pack", ".panes.left.label", "-anchor", "w", "-padx", 5, "-pady", 2});
  tcl_.call({"listbox", w::song_listbox, "-background", COLORS.bg_widget, "-foreground",
             COLORS.fg_text, "-selectbackground", COLORS.select_bg, "-selectforeground",
             COLORS.select_fg, "-activestyle", "none", "-relief", "flat", "-highlightthickness", 0,
             "-font", font()});
  tcl_.call({"pack", w::song_listbox, "-fill", "both", "-expand", 1});
  tcl_.create_command("mixlore::on_song_select", [this](auto) {
    on_song_select();
    return tk::Flow::ok;
  });
  tcl_.create_command("mixlore::select_previous_song",
                      [this](auto) { return _select_previous_song(); });
  tcl_.create_command("mixlore::select_next_song", [this](auto) { return _select_next_song(); });
  bind(w::song_listbox, "<<ListboxSelect>>", "mixlore::on_song_select");
  bind(w::song_listbox, "<Up>", "mixlore::select_previous_song");
  bind(w::song_listbox, "<Down>", "mixlore::select_next_song");

  tcl_.call({"frame", ".panes.right", "-background", COLORS.bg_main});
  tcl_.call({w::panes, "add", ".panes.right", "-minsize", 150});
  tcl_.call({"frame", ".panes.right.header", "-background", COLORS.bg_main});
  tcl_.call({"pack", ".panes.right.header", "-fill", "x", "-anchor", "w", "-padx", 5, "-pady", 2});
  tcl_.call({"label", ".panes.right.header.label", "-text", "Suggestions:", "-background",
             COLORS.bg_main, "-foreground", COLORS.fg_text, "-font", font()});
  tcl_.call({"pack", ".panes.right.header.label", "-side", "left"});
  tcl_.create_command("mixlore::ask_ai", [this](auto) {
    ask_ai();
    return tk::Flow::ok;
  });
  tcl_.call({"button", w::ask_ai_button, "-text", "Ask AI", "-background", "#005A9E", "-foreground",
             "#FFFFFF", "-relief", "flat", "-font", font(), "-state", "disabled", "-command",
             "mixlore::ask_ai"});
  if (!availability_.ai_enabled) {
    tcl_.call({w::ask_ai_button, "configure", "-text", "AI (disabled)", "-background", "#444444"});
  }
  tcl_.call({"pack", w::ask_ai_button, "-side", "left", "-padx", Word{10, 0}});

  // A scrolled text: the text with a vertical scroll bar along its right edge.
  tcl_.call({"frame", ".panes.right.results"});
  // The text asks for 10 lines rather than Tk's 24: it still fills the pane,
  // but the status line, packed last, keeps its room at the starting size.
  tcl_.call({"text", w::results_text, "-background", COLORS.bg_widget, "-foreground",
             COLORS.fg_text, "-relief", "flat", "-highlightthickness", 0, "-font", font(),
             "-height", 10, "-yscrollcommand", Word{".panes.right.results.scroll", "set"}});
  tcl_.call(
      {"scrollbar", ".panes.right.results.scroll", "-command", Word{w::results_text, "yview"}});
  tcl_.call({"pack", ".panes.right.results.scroll", "-side", "right", "-fill", "y"});
  tcl_.call({"pack", w::results_text, "-side", "left", "-fill", "both", "-expand", 1});
  tcl_.call({"pack", ".panes.right.results", "-fill", "both", "-expand", 1});
  tcl_.create_command("mixlore::handle_key_scroll", [this](std::span<Tcl_Obj* const> args) {
    if (args.size() != 2) return tk::Flow::break_;
    int state = 0;
    Tcl_GetIntFromObj(nullptr, args[1], &state);
    return _handle_key_scroll(tk::from_tcl(args[0]), state);
  });
  bind(w::results_text, "<KeyPress>", "mixlore::handle_key_scroll", {"%K", "%s"});
  build_planning_controls();
}

// ---- Search and listing -------------------------------------------------

void App::update_search_results() {
  if (tcl_.call({"focus"}) == w::song_listbox) return;
  std::string query = tcl_.call({w::entry, "get"});
  cancel_fill();
  tcl_.call({w::song_listbox, "delete", 0, "end"});
  pending_rows_ = browser::search_lowered(lowered_songs_, query);
  if (pending_rows_.empty()) {
    tcl_.call({w::results_text, "delete", "1.0", "end"});
    return;
  }
  fill_rows(kFirstRows);
  tcl_.call({w::song_listbox, "selection", "set", 0});
  on_song_select();
  if (filled_ < pending_rows_.size())
    fill_timer_ = tcl_.after(0, [this] { fill_remaining_rows(); });
}

// Tk measures every row it inserts, some microseconds each, so a query that
// matches most titles would hold up the next key for a noticeable time. The
// rows that can be seen go in at once; the rest follow in chunks from the
// event loop, after any key the DJ typed meanwhile (which starts a new
// search and drops what was left).
void App::fill_rows(std::size_t count) {
  std::size_t end = std::min(pending_rows_.size(), filled_ + count);
  std::vector<Word> insert{Word(w::song_listbox), Word("insert"), Word("end")};
  insert.reserve(end - filled_ + 3);
  for (std::size_t i = filled_; i < end; ++i) insert.emplace_back(song_objs_[pending_rows_[i]]);
  tcl_.call(std::span<const Word>(insert));
  filled_ = end;
}

void App::fill_remaining_rows() {
  fill_timer_.reset();
  fill_rows(kRowsPerChunk);
  if (filled_ < pending_rows_.size())
    fill_timer_ = tcl_.after(0, [this] { fill_remaining_rows(); });
}

void App::cancel_fill() {
  if (fill_timer_) tcl_.cancel(*fill_timer_);
  fill_timer_.reset();
  pending_rows_.clear();
  filled_ = 0;
}

void App::on_song_select() {
  std::vector<std::string> selected = tcl_.call_list({w::song_listbox, "curselection"});
  update_ai_button_state();
  if (selected.empty()) return;
  std::string title = tcl_.call({w::song_listbox, "get", selected.front()});
  trail_.start(std::move(title));
  show_listing();
}

void App::set_text(const char* text_widget, const std::string& content) {
  tcl_.call({text_widget, "delete", "1.0", "end"});
  tcl_.call({text_widget, "insert", "end", content});
  tcl_.call({text_widget, "yview", "moveto", 0});
}

void App::update_ai_button_state() {
  bool selected = !tcl_.call_list({w::song_listbox, "curselection"}).empty();
  bool enabled = availability_.ai_enabled && api_key_ && !api_key_->empty() && selected;
  tcl_.call({w::ask_ai_button, "configure", "-state", enabled ? "normal" : "disabled"});
}

tk::Flow App::_select_previous_song() {
  std::vector<std::string> selected = tcl_.call_list({w::song_listbox, "curselection"});
  if (selected.empty()) return tk::Flow::break_;
  int index = std::stoi(selected.front());
  if (index > 0) {
    tcl_.call({w::song_listbox, "selection", "clear", index});
    tcl_.call({w::song_listbox, "selection", "set", index - 1});
    tcl_.call({w::song_listbox, "see", index - 1});
    tcl_.call({"event", "generate", w::song_listbox, "<<ListboxSelect>>"});
  }
  return tk::Flow::break_;
}

tk::Flow App::_select_next_song() {
  std::vector<std::string> selected = tcl_.call_list({w::song_listbox, "curselection"});
  int size = tcl_.call_int({w::song_listbox, "size"});
  if (selected.empty()) {
    if (size > 0) {
      tcl_.call({w::song_listbox, "selection", "set", 0});
      tcl_.call({w::song_listbox, "see", 0});
      tcl_.call({"event", "generate", w::song_listbox, "<<ListboxSelect>>"});
    }
    return tk::Flow::break_;
  }
  int index = std::stoi(selected.front());
  if (index + 1 < size) {
    tcl_.call({w::song_listbox, "selection", "clear", index});
    tcl_.call({w::song_listbox, "selection", "set", index + 1});
    tcl_.call({w::song_listbox, "see", index + 1});
    tcl_.call({"event", "generate", w::song_listbox, "<<ListboxSelect>>"});
  }
  return tk::Flow::break_;
}

tk::Flow App::_handle_key_scroll(const std::string& keysym, int state) {
  if (keysym == "Up") tcl_.call({w::results_text, "yview", "scroll", -1, "units"});
  if (keysym == "Down") tcl_.call({w::results_text, "yview", "scroll", 1, "units"});
  if ((state & 4) != 0 && text::to_lower(keysym) == "c") return tk::Flow::ok;
  return tk::Flow::break_;
}

// ---- Loads --------------------------------------------------------------

void App::build_progress_window() {
  tcl_.call({"toplevel", w::progress_win});
  tcl_.call({"wm", "title", w::progress_win, "Processing..."});
  tcl_.call({"wm", "geometry", w::progress_win, "400x120"});
  tcl_.call({"wm", "transient", w::progress_win, "."});
  tcl_.call({"grab", "set", w::progress_win});
  tcl_.call({w::progress_win, "configure", "-background", COLORS.bg_main});
  tcl_.call({"wm", "resizable", w::progress_win, 0, 0});
  // Every load ends with "done" or "error", which closes this window; a DJ
  // must not be left with an empty program by closing it half-way.
  tcl_.create_command("mixlore::ignore", [](auto) { return tk::Flow::ok; });
  tcl_.call({"wm", "protocol", w::progress_win, "WM_DELETE_WINDOW", "mixlore::ignore"});
  tcl_.call({"label", w::progress_status, "-text", "Initializing...", "-background", COLORS.bg_main,
             "-foreground", COLORS.fg_text, "-font", font()});
  tcl_.call({"pack", w::progress_status, "-pady", Word{15, 5}});
  tcl_.call({"ttk::progressbar", w::progress_bar, "-orient", "horizontal", "-length", 350, "-mode",
             "indeterminate"});
  tcl_.call({"pack", w::progress_bar, "-pady", 10});
  tcl_.call({"ttk::style", "theme", "use", "clam"});
  tcl_.call({"ttk::style", "configure", "blue.Horizontal.TProgressbar", "-foreground",
             COLORS.select_bg, "-background", COLORS.select_bg, "-troughcolor", COLORS.bg_widget});
  tcl_.call({w::progress_bar, "configure", "-style", "blue.Horizontal.TProgressbar"});
  tcl_.call({w::progress_bar, "start", 10});
}

void App::process_history_data_with_progress() {
  progress_queue_ = std::make_shared<history::ProgressQueue>();
  if (tcl_.call_int({"winfo", "exists", w::progress_win})) tcl_.call({"destroy", w::progress_win});
  build_progress_window();
  loading_ = true;
  // The last load has posted its end (its progress window, whose grab keeps
  // the buttons from starting another load, closed then): its thread is
  // ending, if not gone already. The queue lives as long as either side
  // needs it.
  loader_.join();
  loader_ = BackgroundThread(
      [queue = progress_queue_, folder = history_folder_, cache = locations_.cache_file] {
        history::data_loader_thread(folder, *queue, cache);
      });
  schedule_poll(progress_poll_, kProgressPollMs, &App::check_progress_queue);
}

// Runs `check` after `milliseconds`, once; the timer lives in `slot`. One
// poller per slot: a new one replaces any earlier one still waiting (a new
// load's progress poller replaces the last load's).
void App::schedule_poll(std::optional<tk::TimerToken>& slot, int milliseconds,
                        void (App::*check)()) {
  if (slot) tcl_.cancel(*slot);
  slot = tcl_.after(milliseconds, [this, &slot, check] {
    slot.reset();
    (this->*check)();
  });
}

// Every message waiting at this tick, in order: the window then shows the
// state they leave, and a load ends within one tick of its last message. A
// message that fails to apply does not keep the others from being applied;
// the first failure goes on to the event loop's error handler.
void App::check_progress_queue() {
  then_always(
      [&] {
        std::exception_ptr failure;
        for (history::ProgressMessage& message : progress_queue_->take_all()) {
          try {
            apply(message);
          } catch (...) {
            if (!failure) failure = std::current_exception();
          }
          if (message.kind == history::ProgressKind::done ||
              message.kind == history::ProgressKind::error)
            break;  // the last message of its load
        }
        if (failure) std::rethrow_exception(failure);
      },
      [&] {
        if (tcl_.call_int({"winfo", "exists", w::progress_win}))
          schedule_poll(progress_poll_, kProgressPollMs, &App::check_progress_queue);
      });
}

void App::apply(history::ProgressMessage& message) {
  using history::ProgressKind;
  switch (message.kind) {
    case ProgressKind::total:
      tcl_.call({w::progress_bar, "stop"});
      tcl_.call({w::progress_bar, "configure", "-mode", "determinate", "-maximum",
                 std::get<std::int64_t>(message.value), "-value", 0});
      break;
    case ProgressKind::progress:
      tcl_.call({w::progress_bar, "configure", "-value", std::get<std::int64_t>(message.value)});
      break;
    case ProgressKind::status:
      tcl_.call({w::progress_status, "configure", "-text", std::get<std::string>(message.value)});
      break;
    case ProgressKind::set_indeterminate:
      tcl_.call({w::progress_bar, "stop"});
      tcl_.call({w::progress_bar, "configure", "-mode", "indeterminate"});
      tcl_.call({w::progress_bar, "start", 10});
      break;
    case ProgressKind::done: {
      auto& outcome = std::get<history::LoadOutcome>(message.value);
      install(std::move(outcome.data));
      predecessors_ = std::move(outcome.predecessors);
      set_status(outcome.status);
      tcl_.call({"destroy", w::progress_win});
      loading_ = false;
      tcl_.call({w::entry, "delete", 0, "end"});
      cancel_fill();
      tcl_.call({w::song_listbox, "delete", 0, "end"});
      tcl_.call({w::results_text, "delete", "1.0", "end"});
      break;
    }
    case ProgressKind::error:
      dialogs_.show_error("Loading Error", std::get<std::string>(message.value));
      tcl_.call({"destroy", w::progress_win});
      loading_ = false;
      install({});
      set_status("Error. Please select a valid folder.");
      break;
  }
}

// The status line's text, marked while live import runs.
void App::set_status(const std::string& text) {
  bool mark = live_import_on_ && text.find("Live Import") == std::string::npos;
  tcl_.call({w::status_label, "configure", "-text", mark ? text + LIVE_IMPORT_MARK : text});
}

void App::install(history::HistoryData data) {
  data_ = std::move(data);
  lowered_songs_ = browser::lower_case_forms(data_.all_known_songs);
  song_objs_.clear();
  song_objs_.reserve(data_.all_known_songs.size());
  for (const std::string& title : data_.all_known_songs) song_objs_.emplace_back(tk::to_tcl(title));
  // The trail and the pane's rows belong to the data they were listed from.
  predecessors_ = history::PredecessorIndex();
  trail_.clear();
  listing_ = {};
  update_trail_controls();
}

void App::change_history_folder() {
  std::optional<std::filesystem::path> chosen =
      dialogs_.choose_folder("Select the folder with .txt history files");
  if (!chosen) return;
  history_folder_ = *chosen;
  force_refresh_data();
}

void App::force_refresh_data() {
  if (locations_.cache_file) {
    std::error_code ec;
    if (std::filesystem::exists(*locations_.cache_file, ec)) {
      std::filesystem::remove(*locations_.cache_file, ec);
      if (ec) diagnostic("Could not delete cache file: " + ec.message());
    }
  }
  process_history_data_with_progress();
}

// ---- Live import --------------------------------------------------------

void App::start_log_monitor() {
  log_queue_ = std::make_shared<live::KeywordQueue>();
  stop_event_ = std::make_shared<StopFlag>();
  // The watcher shares only the queue and the flag, which live as long as
  // either side needs them.
  monitor_ =
      BackgroundThread([queue = log_queue_, stop = stop_event_, folder = locations_.logs_folder] {
        live::watch_logs(folder, *queue, *stop);
      });

  // Live import runs from now on when the logs folder is there: the status
  // line says so, now and after every load.
  std::error_code ec;
  live_import_on_ = locations_.logs_folder && std::filesystem::exists(*locations_.logs_folder, ec);
  set_status(tcl_.call({w::status_label, "cget", "-text"}));

  tcl_.create_command("mixlore::on_closing", [this](auto) {
    on_closing();
    return tk::Flow::ok;
  });
  tcl_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", "mixlore::on_closing"});
  schedule_poll(log_poll_, kFirstLogPollMs, &App::check_log_queue);
}

// One message per tick: the keywords go into the search box, as if typed,
// unless the box holds exactly them already.
void App::check_log_queue() {
  then_always(
      [&] {
        std::optional<std::string> keywords = log_queue_->try_take();
        if (!keywords || tcl_.call({w::entry, "get"}) == *keywords) return;
        tcl_.call({w::entry, "delete", 0, "end"});
        tcl_.call({w::entry, "insert", 0, *keywords});
        update_search_results();
        mark_live_import();
      },
      [&] { schedule_poll(log_poll_, kLogPollMs, &App::check_log_queue); });
}

void App::on_closing() {
  if (stop_event_) stop_event_->set();
  monitor_.wait_for(kWatcherStopWait);
  tcl_.call({"destroy", "."});
}

// ---- AI suggestions -----------------------------------------------------

void App::open_ai_settings_window() {
  const char* win = w::ai_settings_win;
  if (tcl_.call_int({"winfo", "exists", win})) tcl_.call({"destroy", win});
  tcl_.call({"toplevel", win});
  tcl_.call({"wm", "title", win, "AI Settings"});
  tcl_.call({"wm", "geometry", win, "450x150"});
  tcl_.call({"wm", "transient", win, "."});
  tcl_.call({"grab", "set", win});
  tcl_.call({win, "configure", "-background", COLORS.bg_main});
  tcl_.call({"wm", "resizable", win, 0, 0});

  tcl_.call({"label", ".ai_settings.label", "-text", "Enter your Google AI (Gemini) API Key:",
             "-background", COLORS.bg_main, "-foreground", COLORS.fg_text, "-font", font()});
  tcl_.call({"pack", ".ai_settings.label", "-pady", Word{10, 5}});
  tcl_.call({"entry", w::api_key_entry, "-background", COLORS.bg_widget, "-foreground",
             COLORS.fg_text, "-insertbackground", COLORS.cursor, "-font", font(), "-relief", "flat",
             "-width", 50, "-show", "*"});
  tcl_.call({"pack", w::api_key_entry, "-pady", 5, "-padx", 10});
  tcl_.create_command("mixlore::save_key", [this](auto) {
    save_key();
    return tk::Flow::ok;
  });
  tcl_.call({"button", w::api_key_save_button, "-text", "Save and Close", "-background", "#555555",
             "-foreground", "#FFFFFF", "-font", font(), "-relief", "flat", "-command",
             "mixlore::save_key"});
  tcl_.call({"pack", w::api_key_save_button, "-pady", 10});

  if (std::optional<std::string> stored =
          ai::load_api_key(*ai_.key_store, locations_.api_key_file)) {
    tcl_.call({w::api_key_entry, "insert", 0, *stored});
  }
}

void App::start_key_load() {
  key_queue_ = std::make_shared<MessageQueue<std::optional<std::string>>>();
  // The worker shares only the queue and the store, which live as long as
  // either side needs them.
  key_loader_ = BackgroundThread(
      [queue = key_queue_, store = ai_.key_store, file = locations_.api_key_file] {
        std::optional<std::string> key;
        try {
          key = ai::load_api_key(*store, file);
        } catch (const std::exception& failure) {
          diagnostic(std::string("Could not load the API key: ") + failure.what());
        }
        queue->post(std::move(key));
      });
  schedule_poll(key_poll_, kKeyPollMs, &App::check_key_queue);
}

void App::check_key_queue() {
  std::optional<std::optional<std::string>> loaded = key_queue_->try_take();
  if (!loaded) {
    schedule_poll(key_poll_, kKeyPollMs, &App::check_key_queue);
    return;
  }
  key_queue_.reset();
  key_loader_.join();
  if (key_saved_) return;
  api_key_ = std::move(*loaded);
  if (tcl_.call_int({"winfo", "exists", w::ask_ai_button})) update_ai_button_state();
}

void App::save_key() {
  const char* win = w::ai_settings_win;
  std::string key(text::trim(tcl_.call({w::api_key_entry, "get"})));
  if (key.empty()) {
    dialogs_.show_warning("Warning", "API Key field cannot be empty.", win);
    return;
  }
  // The store may take a while (an unlock prompt): the window shows that it
  // is at work, and its button cannot be pressed twice meanwhile.
  tcl_.call({w::api_key_save_button, "configure", "-state", "disabled"});
  tcl_.call({win, "configure", "-cursor", "watch"});
  tcl_.call({"update", "idletasks"});
  auto ready = [&] {
    tcl_.call({w::api_key_save_button, "configure", "-state", "normal"});
    tcl_.call({win, "configure", "-cursor", ""});
  };
  try {
    ai::save_api_key(*ai_.key_store, locations_.api_key_file, key);
    ready();
  } catch (const ai::KeyStoreError& failure) {
    ready();
    // The window stays open, the key is not taken into use.
    dialogs_.show_error("Error", std::string("The API key could not be saved: ") + failure.what(),
                        win);
    return;
  }
  api_key_ = key;
  key_saved_ = true;
  dialogs_.show_info("Success", "API Key saved successfully.", win);
  update_ai_button_state();
  if (tcl_.call_int({"winfo", "exists", win})) tcl_.call({"destroy", win});
}

namespace {

// The body of one AI request's thread: exactly one message, the answer or
// the error text, goes to `queue`.
void ai_worker_thread(std::uint64_t request, const std::string& song_title,
                      const std::string& api_key, const AiConnections& connections,
                      bool keyboard_detection_enabled, MessageQueue<AiAnswer>& queue) {
  try {
#if defined(MIXLORE_AI_ENABLED)
    ai::GeminiClient client(api_key, ai::MODEL_NAME, connections.service_url, connections.timeouts);
    std::string request_language = ai::detect_request_language(keyboard_detection_enabled);
    diagnostic("--> AI query language detected: " + request_language);
    std::string prompt = ai::build_prompt(song_title, request_language);
    queue.post({request, client.ask(prompt)});
#else
    // Never reached: without the client the button stays disabled.
    (void)song_title, (void)api_key, (void)connections, (void)keyboard_detection_enabled;
    throw std::runtime_error("This build of Mixlore has no AI client.");
#endif
  } catch (const std::exception& failure) {
    std::string error = ai::ai_error_text(failure.what());
    diagnostic(error);
    queue.post({request, std::move(error)});
  }
}

const std::string ROBOT = "\xF0\x9F\xA4\x96";  // U+1F916, robot face

// The text tag over the waiting block of request `request`: the block's
// first three lines, which its answer replaces. The line after them stays
// as the gap between the answer and what follows.
std::string waiting_tag(std::uint64_t request) { return "ai_waiting_" + std::to_string(request); }

}  // namespace

void App::ask_ai() {
  std::vector<std::string> selected = tcl_.call_list({w::song_listbox, "curselection"});
  if (selected.empty()) return;
  std::string song_title = tcl_.call({w::song_listbox, "get", selected.front()});
  const std::uint64_t request = ++last_ai_request_;
  tcl_.call({w::results_text, "insert", "1.0",
             ROBOT + " Asking AI for suggestions... Please wait.\n\n" + std::string(40, '=') + "\n",
             Word{waiting_tag(request)}, "\n", Word{}});
  tcl_.call({"focus", w::results_text});
  tcl_.call({w::ask_ai_button, "configure", "-state", "disabled"});
  // The worker gets the key as it is now.
  join_finished_ai_requests();
  ai_requests_.emplace_back([request, song_title, key = api_key_.value_or(""), connections = ai_,
                             keyboard = availability_.keyboard_detection_enabled,
                             queue = ai_queue_] {
    ai_worker_thread(request, song_title, key, connections, keyboard, *queue);
  });
}

// Each request's thread ends after posting its message; the ones whose
// body has returned are joined (and the busy ones kept).
void App::join_finished_ai_requests() {
  std::erase_if(ai_requests_, [](const BackgroundThread& request) { return request.finished(); });
}

// One answer per tick, in place of its own waiting block; when that block
// is gone (the pane was rewritten meanwhile), on top of the pane. Nothing
// else of the pane is touched.
void App::check_ai_queue() {
  then_always(
      [&] {
        std::optional<AiAnswer> answer = ai_queue_->try_take();
        if (!answer) return;
        const std::string tag = waiting_tag(answer->request);
        std::vector<std::string> block = tcl_.call_list({w::results_text, "tag", "ranges", tag});
        std::string at = "1.0";
        if (block.size() == 2) {
          at = block[0];
          tcl_.call({w::results_text, "delete", block[0], block[1]});
        }
        tcl_.call({w::results_text, "tag", "delete", tag});
        tcl_.call(
            {w::results_text, "insert", at,
             ROBOT + " AI Suggestions:\n" + answer->text + "\n\n" + std::string(30, '=') + "\n\n",
             Word{}});
        tcl_.call({"focus", w::results_text});
        update_ai_button_state();
        join_finished_ai_requests();
      },
      [&] { schedule_poll(ai_poll_, kAiPollMs, &App::check_ai_queue); });
}

App::~App() {
  if (stop_event_) stop_event_->set();
  if (ai_poll_) tcl_.cancel(*ai_poll_);
  if (key_poll_) tcl_.cancel(*key_poll_);
  if (log_poll_) tcl_.cancel(*log_poll_);
  if (progress_poll_) tcl_.cancel(*progress_poll_);
  cancel_fill();
}

void App::show_startup_warning() {
  if (std::optional<std::string> warning = startup_warning(availability_)) {
    dialogs_.show_warning("Missing Library", *warning);
  }
}

}  // namespace mixlore::app
