// The Gemini API key: loaded from the credential store at start-up, and the
// "AI Settings" window, opened from the API menu, that saves a new one.
//
// GUI thread only. The store may block (an unlock prompt), so the stored
// key is loaded by a worker that shares only its queue and the store.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ai/key_store.h"
#include "app/dialogs.h"
#include "app/repeating_timer.h"
#include "tk/tk.h"
#include "util/background_thread.h"
#include "util/message_queue.h"

namespace mixlore::app {

class ApiKeySettings {
 public:
  // Starts loading the stored key and adds "API Settings..." to the API
  // menu (disabled when `enabled` is false). `key_changed` runs once the
  // stored key has arrived and whenever a key has been saved. `key_file` is
  // the old key file that the store takes over (unset: none).
  ApiKeySettings(tk::Interpreter& tcl, Dialogs& dialogs, bool enabled,
                 std::shared_ptr<ai::CredentialStore> store,
                 std::optional<std::filesystem::path> key_file, std::function<void()> key_changed);
  ApiKeySettings(const ApiKeySettings&) = delete;
  ApiKeySettings& operator=(const ApiKeySettings&) = delete;

  // The key in use, if any.
  const std::optional<std::string>& key() const { return key_; }
  // Whether the start-up load of the stored key has ended.
  bool loaded() const { return !loading_; }

 private:
  void start_loading();
  void take_loaded_key();
  void finish_loading();
  void open_window();
  void save();

  tk::Interpreter& tcl_;
  Dialogs& dialogs_;
  const std::shared_ptr<ai::CredentialStore> store_;
  const std::optional<std::filesystem::path> key_file_;
  const std::function<void()> key_changed_;

  std::optional<std::string> key_;
  bool saved_ = false;  // a key saved meanwhile wins over the one loaded
  // The stored key on its way from the worker; reset once it has arrived.
  std::shared_ptr<MessageQueue<std::optional<std::string>>> loading_;
  BackgroundThread loader_;
  RepeatingTimer poll_;
};

}  // namespace mixlore::app
