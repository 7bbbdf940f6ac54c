// Writing a generated file in one go.
#pragma once

#include <filesystem>
#include <string_view>

namespace mixlore::testing {

// Writes `bytes` to `path`, replacing the file if it exists. Throws
// std::runtime_error("cannot write <path>") when it cannot.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace mixlore::testing
