// Turning a history folder into the data the window shows.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "history/history_types.h"

namespace mixlore::history {

// The error text of a load whose folder is unset or missing.
inline constexpr std::string_view MISSING_FOLDER_MESSAGE =
    "Could not find the default Mixlore history folder.\n\n"
    "Please use the 'Change Folder...' button to manually select your "
    "'_Serato_\\History Export' or Rekordbox history folder.";

// The error text of a load whose folder held no transition.
std::string no_transitions_message(const std::filesystem::path& folder);

// "An unexpected error occurred: {description}", the description naming the
// failure's kind and carrying its message.
std::string unexpected_error_message(const std::exception& failure);

// The titles of `transitions` sorted by their lower-case forms, compared code
// point by code point; titles with equal lower-case forms keep graph order.
std::vector<std::string> sort_known_songs(const TransitionGraph& transitions);

// How long each phase of a rebuild took, in milliseconds.
struct PhaseTimes {
  double import_ms = 0, grouping_ms = 0, sorting_ms = 0;
};

struct Analysis {
  HistoryData data;
  std::size_t total_files = 0;  // every history file listed, read or not
};

// What a rebuild makes of a folder: the import, the grouping and the sorted
// titles, with their progress posted to `q` when given; or the text of the
// error that ends the load (missing folder, nothing counted). Failures of
// the file system are thrown. Fills `times` when given.
std::variant<Analysis, std::string> rebuild_analysis(
    const std::optional<std::filesystem::path>& folder_path, ProgressQueue* q,
    PhaseTimes* times = nullptr);

}  // namespace mixlore::history
