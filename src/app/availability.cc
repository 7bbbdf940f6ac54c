#include "app/availability.h"

namespace mixlore::app {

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

}  // namespace mixlore::app
