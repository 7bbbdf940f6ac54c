// The look of every window: colours, the font, and the sizes of windows and
// widgets.
#pragma once

#include <string_view>

#include "tk/tcl_obj.h"

namespace mixlore::app {

struct Colors {
  std::string_view bg_main = "#1E1E1E";         // window and frame backgrounds
  std::string_view bg_widget = "#2D2D2D";       // entry, list, text; the progress trough
  std::string_view fg_text = "#CCCCCC";         // text
  std::string_view select_bg = "#0078D7";       // the selected row; the progress bar
  std::string_view select_fg = "#FFFFFF";       // the selected row's text
  std::string_view cursor = "#FFFFFF";          // the insertion cursor of entries
  std::string_view button_bg = "#555555";       // buttons, unless named below
  std::string_view button_fg = "#FFFFFF";       // the text of every button
  std::string_view refresh_bg = "#AC3939";      // "Force Refresh"
  std::string_view ask_ai_bg = "#005A9E";       // "Ask AI"
  std::string_view ai_disabled_bg = "#444444";  // "AI (disabled)"
  std::string_view played_fg =
      "#6E6E6E";  // lines of tracks played tonight, dimmed against bg_widget
};
inline constexpr Colors COLORS;

// "Segoe UI" at size 11, for every label, button, entry, list and text.
inline constexpr std::string_view FONT_FAMILY = "Segoe UI";
inline constexpr int FONT_SIZE = 11;
inline tk::Word font() { return tk::Word{FONT_FAMILY, FONT_SIZE}; }

// Window sizes, as "wm geometry" takes them.
inline constexpr std::string_view MAIN_WINDOW_SIZE = "700x450";
inline constexpr std::string_view PROGRESS_WINDOW_SIZE = "400x120";
inline constexpr std::string_view AI_SETTINGS_WINDOW_SIZE = "450x150";

// The narrowest the track list and the suggestion pane can be dragged, in
// pixels.
inline constexpr int TRACK_LIST_MIN_WIDTH = 200;
inline constexpr int SUGGESTIONS_MIN_WIDTH = 150;
// The suggestion pane asks for 10 lines rather than Tk's 24: it still fills
// its pane, but the status line, packed last, keeps its room at the starting
// size.
inline constexpr int SUGGESTION_LINES = 10;
inline constexpr int PROGRESS_BAR_LENGTH = 350;
// The API key entry's width, in characters.
inline constexpr int API_KEY_ENTRY_WIDTH = 50;

}  // namespace mixlore::app
