// The controller of the main window: it builds the window, runs the loads,
// the search and the listing, and owns everything the window shows.
//
// Every operation runs on the GUI thread (the thread that owns the Tcl
// interpreter). The loader thread shares only its progress queue with it;
// the log watcher its keyword queue and its stop flag.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/gemini_client.h"
#include "ai/key_store.h"
#include "app/dialogs.h"
#include "browser/played_tonight.h"
#include "browser/suggestions.h"
#include "browser/trail.h"
#include "history/history_types.h"
#include "live/log_watcher.h"
#include "platform/data_locations.h"
#include "tk/tk.h"

namespace mixlore::app {

// Whether the AI client is built in, and whether the keyboard layout can be
// queried (Windows builds only).
struct Availability {
  bool ai_enabled = false;
  bool keyboard_detection_enabled = false;
  bool running_on_windows = false;
};

// Where the AI features reach out: the key store and the Gemini service.
// The program passes the platform's store and the real service; tests pass
// their own. Without a store, the platform's is used.
struct AiConnections {
  std::shared_ptr<ai::CredentialStore> key_store;
  std::string service_url = std::string(ai::GEMINI_SERVICE_URL);
  ai::GeminiTimeouts timeouts;
};

// Widget paths of the main window and of the AI settings window.
namespace widgets {
inline constexpr const char* menu_bar = ".menubar";
inline constexpr const char* api_menu = ".menubar.api";
inline constexpr const char* top_frame = ".top";
inline constexpr const char* change_folder_button = ".top.change";
inline constexpr const char* refresh_button = ".top.refresh";
inline constexpr const char* entry = ".top.entry";
inline constexpr const char* panes = ".panes";
inline constexpr const char* song_listbox = ".panes.left.list";
inline constexpr const char* ask_ai_button = ".panes.right.header.ai";
inline constexpr const char* results_text = ".panes.right.results.text";
inline constexpr const char* played_before_toggle = ".panes.right.header.before";
inline constexpr const char* hide_played_toggle = ".panes.right.nav.hide";
inline constexpr const char* back_button = ".panes.right.nav.back";
inline constexpr const char* forward_button = ".panes.right.nav.forward";
inline constexpr const char* trail_label = ".panes.right.trail";
inline constexpr const char* played_menu = ".played_menu";
inline constexpr const char* status_label = ".status";
inline constexpr const char* progress_win = ".progress";
inline constexpr const char* progress_status = ".progress.status";
inline constexpr const char* progress_bar = ".progress.bar";
inline constexpr const char* ai_settings_win = ".ai_settings";
inline constexpr const char* api_key_entry = ".ai_settings.entry";
inline constexpr const char* api_key_save_button = ".ai_settings.save";
}  // namespace widgets

// A thread that the controller starts and that ends on its own: the load,
// the log watcher, an AI request. It is joined once its body has returned.
// Only when it goes away while still busy (the program ends, whatever the
// thread is doing) is it left to finish on its own. Threads are not detached
// as a rule: with MinGW's winpthreads, detaching a thread that is just
// ending can hand its thread record out again to a thread that is still
// running, so that two threads share one id.
class BackgroundThread {
 public:
  BackgroundThread() = default;
  explicit BackgroundThread(std::function<void()> body);
  BackgroundThread(BackgroundThread&& other) noexcept = default;
  // Lets go of the current thread as the destructor does, then takes `other`'s.
  BackgroundThread& operator=(BackgroundThread&& other) noexcept;
  // Joins the thread if its body has returned, else lets it run on alone.
  ~BackgroundThread();

  // Whether the body has returned (true without a thread).
  bool finished() const;
  // Waits up to `timeout` for the body to return, and tells whether it has.
  bool wait_for(std::chrono::milliseconds timeout) const;
  // Waits for the thread to end, however long that takes.
  void join();

 private:
  void release() noexcept;

  std::thread thread_;
  std::shared_future<void> ended_;  // ready once the body has returned
};

// What one AI request posts: its number, and the model's answer or the
// error text.
struct AiAnswer {
  std::uint64_t request = 0;
  std::string text;
};

class App {
 public:
  // Sets up the root window and builds the main window (setup_ui), which
  // starts the first load and shows the start-up warning, if any.
  App(tk::Interpreter& tcl, platform::DataLocations locations, Dialogs& dialogs,
      Availability availability, AiConnections ai = {});
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  // Stops the log watcher and the timers of this controller, and joins its
  // threads that have finished; the busy ones are left to run on alone.
  ~App();

  void setup_ui();

  // Key handlers of the track list and the suggestion pane; they return
  // break_ to stop the widget's class bindings.
  tk::Flow _handle_key_scroll(const std::string& keysym, int state);
  tk::Flow _select_previous_song();
  tk::Flow _select_next_song();

  // Loads: a progress window, the loader thread, and the queue's poller.
  void process_history_data_with_progress();
  void check_progress_queue();
  void change_history_folder();
  void force_refresh_data();

  // Live import: starts the log watcher and the poller of its queue.
  void start_log_monitor();
  // Stops the watcher (waiting for it a second at most) and closes the window.
  void on_closing();
  void check_log_queue();

  void update_search_results();
  void update_ai_button_state();
  void on_song_select();

  // Planning: following a suggestion along a trail, the "Played before"
  // listing and the tracks played tonight.
  // Makes `title` the current track of the pane, one step further on the
  // trail (a new trail when there is none).
  void follow_suggestion(const std::string& title);
  // One step back or forward on the trail, listing that title.
  void go_back();
  void go_forward();
  // Marks `title` as played tonight, or unmarks it, and redraws the pane.
  void toggle_played(const std::string& title);
  const browser::PlayedTonight& played_tonight() const { return played_; }
  const browser::Trail& trail() const { return trail_; }

  // AI suggestions: the key's settings window, and one request per press
  // of "Ask AI", answered through the AI queue.
  void open_ai_settings_window();
  void save_key();
  // Start-up: the stored key is loaded by a worker, since the credential
  // store may block (an unlock prompt), and arrives through the key queue.
  void start_key_load();
  void check_key_queue();
  void ask_ai();
  void check_ai_queue();

  // The data the window shows.
  const history::HistoryData& history() const { return data_; }
  const std::optional<std::filesystem::path>& history_folder() const { return history_folder_; }
  const std::optional<std::string>& api_key() const { return api_key_; }
  // Whether the start-up load of the stored key has ended.
  bool key_loaded() const { return !key_queue_; }
  bool loading() const { return loading_; }
  // Whether the current load's job has posted its last message.
  bool load_job_finished() const { return loader_.finished(); }
  // The search words that the log watcher posts.
  live::KeywordQueue& log_queue() { return *log_queue_; }
  // Whether the log watcher's thread has ended (or never started).
  bool log_monitor_ended() const { return monitor_.finished(); }

 private:
  void build_menu();
  void build_top_row();
  void build_panes();
  void build_progress_window();
  void apply(history::ProgressMessage& message);
  void install(history::HistoryData data);
  void set_status(const std::string& text);
  void show_startup_warning();
  void set_text(const char* text_widget, const std::string& content);
  void schedule_poll(std::optional<tk::TimerToken>& slot, int milliseconds, void (App::*check)());
  void fill_rows(std::size_t count);
  void fill_remaining_rows();
  void cancel_fill();
  void join_finished_ai_requests();
  void bind(const char* widget, const char* event, const std::string& command,
            std::initializer_list<const char*> substitutions = {});
  void build_planning_controls();
  void bind_planning_events();
  void show_listing();
  void tag_played_rows();
  void redraw_played();
  void update_trail_controls();
  void update_trail_line();
  void mark_live_import();
  std::optional<std::string> row_at(const std::string& index);
  tk::Flow follow_row_at(const std::string& index);
  void popup_played_menu(std::optional<std::string> title, int x, int y);

  tk::Interpreter& tcl_;
  platform::DataLocations locations_;
  Dialogs& dialogs_;
  Availability availability_;

  std::optional<std::string> api_key_;
  std::optional<std::filesystem::path> history_folder_;
  history::HistoryData data_;
  std::vector<std::string> lowered_songs_;  // all_known_songs in lower case, same order
  std::vector<tk::Obj> song_objs_;          // all_known_songs as Tcl objects, same order
  std::vector<std::size_t> pending_rows_;   // the last search's matches, as positions
  std::size_t filled_ = 0;                  // how many of them the track list holds
  std::optional<tk::TimerToken> fill_timer_;
  std::optional<tk::TimerToken> progress_poll_;

  history::PredecessorIndex predecessors_;  // of data_.transitions
  browser::PlayedTonight played_;
  browser::Trail trail_;      // the listings walked since the last pick or search
  browser::Listing listing_;  // what the pane lists now
  std::string menu_title_;    // the title the right-click menu marks

  std::shared_ptr<history::ProgressQueue> progress_queue_;
  bool loading_ = false;
  BackgroundThread loader_;

  std::shared_ptr<live::KeywordQueue> log_queue_;
  std::shared_ptr<StopFlag> stop_event_;
  bool live_import_on_ = false;  // the watcher follows an existing logs folder
  BackgroundThread monitor_;
  std::optional<tk::TimerToken> log_poll_;

  AiConnections ai_;
  // The stored key on its way from the worker; reset once it has arrived.
  std::shared_ptr<MessageQueue<std::optional<std::string>>> key_queue_;
  BackgroundThread key_loader_;
  std::optional<tk::TimerToken> key_poll_;
  bool key_saved_ = false;  // a key saved meanwhile wins over the one loaded
  std::shared_ptr<MessageQueue<AiAnswer>> ai_queue_;
  std::vector<BackgroundThread> ai_requests_;  // those not joined yet
  std::uint64_t last_ai_request_ = 0;          // the number of the latest request
  std::optional<tk::TimerToken> ai_poll_;
};

// The start-up warning's text, or nothing when none is due.
std::optional<std::string> startup_warning(const Availability& availability);

}  // namespace mixlore::app
