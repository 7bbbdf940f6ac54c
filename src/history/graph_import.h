// Counts, across every export of a history folder, which title directly
// followed which.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "history/history_types.h"

namespace mixlore::history {

struct ImportResult {
  std::optional<TransitionGraph> raw_transitions;  // nothing for an unset or missing folder
  std::size_t total_files = 0;                     // history files listed, read or not
};

// Reads every history file directly inside `folder_path` (exports, Serato
// session files and database: history_file.h; in the order the file system
// lists them) and counts each pair of adjacent titles within each set. Posts "Loading {number} of {total} files..." to
// `q`, when given, before each file is read. A folder that cannot be listed
// throws std::filesystem::filesystem_error.
ImportResult load_history_from_txt(const std::optional<std::filesystem::path>& folder_path,
                                   ProgressQueue* q);

// Adds the pairs of one export to `transitions` and returns it.
TransitionGraph& parse_and_merge_transitions(const std::filesystem::path& filepath,
                                             TransitionGraph& transitions);

// Adds the pairs of one list of titles to `transitions`.
void merge_transitions(const std::vector<std::string>& titles, TransitionGraph& transitions);

// True for names that end in ".txt" in any letter case.
bool is_export_name(const std::filesystem::path& name);

}  // namespace mixlore::history
