// Whole-file reads and writes, and paths as text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mixlore {

// The whole content of a regular file, or nothing when it cannot be opened
// or read (missing, a folder, access refused).
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// The whole content of a file, throwing std::filesystem::filesystem_error
// when it cannot be opened or read.
std::string read_whole_file_or_throw(const std::filesystem::path& path);

// Replaces the content of `path` with `bytes` so that no reader ever sees a
// partial file: the bytes go to a new file in the same folder, which is
// flushed to the disk and closed, then renamed over `path`. On failure the
// earlier file stays as it was, the new one is removed, and
// std::filesystem::filesystem_error is thrown.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// The modification time of what `path` names (links followed), at the full
// precision that the file system keeps: fractions of a second included,
// also on Windows, where std::filesystem::last_write_time of MinGW's
// library gives whole seconds. Throws std::filesystem::filesystem_error.
std::filesystem::file_time_type modification_time(const std::filesystem::path& path);

// A path as UTF-8 text, for messages.
std::string utf8_path(const std::filesystem::path& path);

}  // namespace mixlore
