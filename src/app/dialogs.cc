#include "app/dialogs.h"

#include "tk/tk.h"

namespace mixlore::app {

std::optional<std::filesystem::path> TkDialogs::choose_folder(const std::string& title) {
  std::string chosen = tcl_.call({"tk_chooseDirectory", "-title", title, "-parent", "."});
  if (chosen.empty()) return std::nullopt;
  return std::filesystem::path(std::u8string(chosen.begin(), chosen.end()));
}

void TkDialogs::show(const char* icon, const std::string& title, const std::string& message,
                     const std::string& parent) {
  tcl_.call({"tk_messageBox", "-type", "ok", "-icon", icon, "-title", title, "-message", message,
             "-parent", parent});
}

void TkDialogs::show_error(const std::string& title, const std::string& message,
                           const std::string& parent) {
  show("error", title, message, parent);
}

void TkDialogs::show_warning(const std::string& title, const std::string& message,
                             const std::string& parent) {
  show("warning", title, message, parent);
}

void TkDialogs::show_info(const std::string& title, const std::string& message,
                          const std::string& parent) {
  show("info", title, message, parent);
}

}  // namespace mixlore::app
