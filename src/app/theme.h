// The look of every window.
#pragma once

#include <string_view>

namespace mixlore::app {

struct Colors {
  std::string_view bg_main = "#1E1E1E";    // window and frame backgrounds
  std::string_view bg_widget = "#2D2D2D";  // entry, list, text; the progress trough
  std::string_view fg_text = "#CCCCCC";    // text
  std::string_view select_bg = "#0078D7";  // the selected row; the progress bar
  std::string_view select_fg = "#FFFFFF";  // the selected row's text
  std::string_view cursor = "#FFFFFF";     // the insertion cursor of entries
};
inline constexpr Colors COLORS;

// "Segoe UI" at size 11, for every label, button, entry, list and text.
inline constexpr std::string_view FONT_FAMILY = "Segoe UI";
inline constexpr int FONT_SIZE = 11;

inline constexpr std::string_view APP_VERSION = "v1.0";

}  // namespace mixlore::app
