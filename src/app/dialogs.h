// The folder chooser and the message boxes, behind a small interface so that
// tests can answer them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mixlore::tk {
class Interpreter;
}

namespace mixlore::app {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A folder the user chose, or nothing when the chooser was cancelled.
  virtual std::optional<std::filesystem::path> choose_folder(const std::string& title) = 0;
  // Modal message boxes with an OK button over the window `parent` (a Tk
  // path); they return when the user has closed them.
  virtual void show_error(const std::string& title, const std::string& message,
                          const std::string& parent = ".") = 0;
  virtual void show_warning(const std::string& title, const std::string& message,
                            const std::string& parent = ".") = 0;
  virtual void show_info(const std::string& title, const std::string& message,
                         const std::string& parent = ".") = 0;
};

// The toolkit's own dialogs.
class TkDialogs : public Dialogs {
 public:
  explicit TkDialogs(tk::Interpreter& tcl) : tcl_(tcl) {}
  std::optional<std::filesystem::path> choose_folder(const std::string& title) override;
  void show_error(const std::string& title, const std::string& message,
                  const std::string& parent = ".") override;
  void show_warning(const std::string& title, const std::string& message,
                    const std::string& parent = ".") override;
  void show_info(const std::string& title, const std::string& message,
                 const std::string& parent = ".") override;

 private:
  void show(const char* icon, const std::string& title, const std::string& message,
            const std::string& parent);

  tk::Interpreter& tcl_;
};

}  // namespace mixlore::app
