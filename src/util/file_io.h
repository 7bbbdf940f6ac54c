// Whole-file reads and writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mixlore {

// The whole content of a regular file, or nothing when it cannot be opened
// or read (missing, a folder, access refused).
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace mixlore
