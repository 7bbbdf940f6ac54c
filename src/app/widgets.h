// The Tk paths of the main window's widgets and of the windows it opens.
// Every panel names its widgets here; the tests and benchmarks drive them
// by these names.
#pragma once

namespace mixlore::app::widgets {

// The menu bar and its API menu, whose item is ApiKeySettings'.
inline constexpr const char* menu_bar = ".menubar";
inline constexpr const char* api_menu = ".menubar.api";

// The top row: the loader's buttons, then the search box (TrackBrowser).
inline constexpr const char* top_frame = ".top";
inline constexpr const char* change_folder_button = ".top.change";
inline constexpr const char* refresh_button = ".top.refresh";
inline constexpr const char* search_prompt = ".top.prompt";
inline constexpr const char* entry = ".top.entry";

// The panes: the track list at the left, the suggestions at the right.
inline constexpr const char* panes = ".panes";
inline constexpr const char* left_pane = ".panes.left";
inline constexpr const char* song_list_label = ".panes.left.label";
inline constexpr const char* song_listbox = ".panes.left.list";
inline constexpr const char* right_pane = ".panes.right";
// The header over the suggestions: its label, "Ask AI" (AiPanel), "Played
// before" (SuggestionPane).
inline constexpr const char* suggestions_header = ".panes.right.header";
inline constexpr const char* suggestions_label = ".panes.right.header.label";
inline constexpr const char* ask_ai_button = ".panes.right.header.ai";
inline constexpr const char* played_before_toggle = ".panes.right.header.before";
// Back, Forward, "Hide played", and the trail under them.
inline constexpr const char* trail_controls = ".panes.right.nav";
inline constexpr const char* back_button = ".panes.right.nav.back";
inline constexpr const char* forward_button = ".panes.right.nav.forward";
inline constexpr const char* hide_played_toggle = ".panes.right.nav.hide";
inline constexpr const char* trail_label = ".panes.right.trail";
// The suggestion text with its scroll bar.
inline constexpr const char* results_frame = ".panes.right.results";
inline constexpr const char* results_text = ".panes.right.results.text";
inline constexpr const char* results_scroll = ".panes.right.results.scroll";
// The right-click menu of the list and the suggestions.
inline constexpr const char* played_menu = ".played_menu";

inline constexpr const char* status_label = ".status";

// The progress window of a load (LoaderPanel).
inline constexpr const char* progress_win = ".progress";
inline constexpr const char* progress_status = ".progress.status";
inline constexpr const char* progress_bar = ".progress.bar";

// The API key's settings window (ApiKeySettings).
inline constexpr const char* ai_settings_win = ".ai_settings";
inline constexpr const char* api_key_prompt = ".ai_settings.label";
inline constexpr const char* api_key_entry = ".ai_settings.entry";
inline constexpr const char* api_key_save_button = ".ai_settings.save";

}  // namespace mixlore::app::widgets
