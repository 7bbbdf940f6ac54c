// What this build of the program offers: the AI client, and the keyboard
// layout query (Windows builds only).
#pragma once

#include <optional>
#include <string>

namespace mixlore::app {

struct Availability {
  bool ai_enabled = false;
  bool keyboard_detection_enabled = false;
  bool running_on_windows = false;
};

// The start-up warning's text, or nothing when none is due.
std::optional<std::string> startup_warning(const Availability& availability);

}  // namespace mixlore::app
