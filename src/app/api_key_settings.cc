#include "app/api_key_settings.h"

#include <exception>
#include <utility>

#include "app/theme.h"
#include "app/widget_helpers.h"
#include "app/widgets.h"
#include "text/text.h"
#include "util/diagnostics.h"

namespace mixlore::app {
namespace {

namespace w = widgets;
using tk::Word;

constexpr int KEY_POLL_MS = 50;

}  // namespace

ApiKeySettings::ApiKeySettings(tk::Interpreter& tcl, Dialogs& dialogs, bool enabled,
                               std::shared_ptr<ai::CredentialStore> store,
                               std::optional<std::filesystem::path> key_file,
                               std::function<void()> key_changed)
    : tcl_(tcl),
      dialogs_(dialogs),
      store_(std::move(store)),
      key_file_(std::move(key_file)),
      key_changed_(std::move(key_changed)),
      poll_(tcl, KEY_POLL_MS, [this] { take_loaded_key(); }) {
  start_loading();
  if (enabled) {
    add_command(tcl_, "mixlore::open_ai_settings", [this] { open_window(); });
    tcl_.call({w::API_MENU, "add", "command", "-label", "API Settings...", "-command",
               "mixlore::open_ai_settings"});
  } else {
    tcl_.call({w::API_MENU, "add", "command", "-label", "API Settings... (disabled)", "-state",
               "disabled"});
  }
}

void ApiKeySettings::start_loading() {
  loading_ = std::make_shared<MessageQueue<std::optional<std::string>>>();
  loader_ = BackgroundThread([queue = loading_, store = store_, file = key_file_] {
    std::optional<std::string> key;
    try {
      key = ai::load_api_key(*store, file);
    } catch (const std::exception& failure) {
      diagnostic(std::string("Could not load the API key: ") + failure.what());
    }
    queue->post(std::move(key));
  });
  poll_.start(KEY_POLL_MS);
}

void ApiKeySettings::take_loaded_key() {
  std::optional<std::optional<std::string>> loaded = loading_->try_take();
  if (!loaded) return;
  poll_.stop();
  loading_.reset();
  loader_.join();
  if (saved_) return;
  key_ = std::move(*loaded);
  key_changed_();
}

// The start-up load, if it is still under way, ends before the window reads
// and writes the store itself: both would take up the old key file, and a
// key saved meanwhile could lose to it at the next start.
void ApiKeySettings::finish_loading() {
  if (!loading_) return;
  loader_.join();
  take_loaded_key();
}

void ApiKeySettings::open_window() {
  finish_loading();
  const char* win = w::AI_SETTINGS_WINDOW;
  if (tcl_.call_int({"winfo", "exists", win})) tcl_.call({"destroy", win});
  open_modal_window(tcl_, win, "AI Settings", AI_SETTINGS_WINDOW_SIZE);

  tcl_.call({"label", w::API_KEY_PROMPT, "-text", "Enter your Google AI (Gemini) API Key:",
             "-background", COLORS.bg_main, "-foreground", COLORS.fg_text, "-font", font()});
  tcl_.call({"pack", w::API_KEY_PROMPT, "-pady", Word{10, 5}});
  tcl_.call({"entry", w::API_KEY_ENTRY, "-background", COLORS.bg_widget, "-foreground",
             COLORS.fg_text, "-insertbackground", COLORS.cursor, "-font", font(), "-relief", "flat",
             "-width", API_KEY_ENTRY_WIDTH, "-show", "*"});
  tcl_.call({"pack", w::API_KEY_ENTRY, "-pady", 5, "-padx", 10});
  add_command(tcl_, "mixlore::save_key", [this] { save(); });
  tcl_.call({"button", w::API_KEY_SAVE_BUTTON, "-text", "Save and Close", "-background",
             COLORS.button_bg, "-foreground", COLORS.button_fg, "-font", font(), "-relief", "flat",
             "-command", "mixlore::save_key"});
  tcl_.call({"pack", w::API_KEY_SAVE_BUTTON, "-pady", 10});

  if (std::optional<std::string> stored = ai::load_api_key(*store_, key_file_)) {
    tcl_.call({w::API_KEY_ENTRY, "insert", 0, *stored});
  }
}

void ApiKeySettings::save() {
  const char* win = w::AI_SETTINGS_WINDOW;
  std::string key(text::trim(tcl_.call({w::API_KEY_ENTRY, "get"})));
  if (key.empty()) {
    dialogs_.show_warning("Warning", "API Key field cannot be empty.", win);
    return;
  }
  // The store may take a while (an unlock prompt): the window shows that it
  // is at work, and its button cannot be pressed twice meanwhile.
  tcl_.call({w::API_KEY_SAVE_BUTTON, "configure", "-state", "disabled"});
  tcl_.call({win, "configure", "-cursor", "watch"});
  tcl_.call({"update", "idletasks"});
  auto ready = [&] {
    tcl_.call({w::API_KEY_SAVE_BUTTON, "configure", "-state", "normal"});
    tcl_.call({win, "configure", "-cursor", ""});
  };
  try {
    ai::save_api_key(*store_, key_file_, key);
    ready();
  } catch (const ai::KeyStoreError& failure) {
    ready();
    // The window stays open, the key is not taken into use.
    dialogs_.show_error("Error", std::string("The API key could not be saved: ") + failure.what(),
                        win);
    return;
  }
  key_ = key;
  saved_ = true;
  dialogs_.show_info("Success", "API Key saved successfully.", win);
  key_changed_();
  if (tcl_.call_int({"winfo", "exists", win})) tcl_.call({"destroy", win});
}

}  // namespace mixlore::app
