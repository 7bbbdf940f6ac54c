#include "file_output.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace mixlore::testing {

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::string message = "cannot write ";
    message += path.string();
    throw std::runtime_error(message);
  }
}

}  // namespace mixlore::testing
