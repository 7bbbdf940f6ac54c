// From a line of the DJ software's log to the words that find the track just
// loaded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mixlore::live {

// The phrase that marks a line about a track being loaded (exact case).
inline constexpr std::string_view LOADED_TRACK_PHRASE = "was requested";

// Up to two search words of a track title: the first two words longer than
// two characters that are not all digits (or, when there is none, longer
// than one character), joined by one space; empty when there is none.
std::string extract_keywords(std::string_view title);

// The track path in a log line: from the leftmost drive path ("C:\..." or,
// when no letter comes just before it, "C:/..." but not "C://") to the end
// of the line, trimmed. Nothing when the line holds no drive path.
std::optional<std::string_view> find_track_path(std::string_view line);

// The path's last component without its last extension.
std::string_view title_from_path(std::string_view path);

// The keywords that the log watcher posts for one line; empty when the line
// is not about a loaded track or gives no keywords.
std::string keywords_for_log_line(std::string_view line);

}  // namespace mixlore::live
