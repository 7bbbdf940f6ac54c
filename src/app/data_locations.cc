#include "app/data_locations.h"

#include <cstdlib>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

#include "history/analysis_cache.h"

namespace mixlore::app {

std::optional<std::filesystem::path> environment_path(const char* name) {
#if defined(_WIN32)
  std::wstring wide(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = _wgetenv(wide.c_str());
  if (!value) return std::nullopt;
  return std::filesystem::path(value);
#else
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::filesystem::path(value);
#endif
}

std::optional<std::filesystem::path> user_home_folder() {
#if defined(_WIN32)
  auto profile = environment_path("USERPROFILE");
  if (profile && !profile->empty()) return profile;
  return std::nullopt;
#else
  auto home = environment_path("HOME");
  if (home && !home->empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
#endif
}

DataLocations compute_data_locations(const std::optional<std::filesystem::path>& home,
                                     const std::optional<std::filesystem::path>& local_app_data) {
  DataLocations locations;
  if (!home) return locations;
  locations.home_dir = *home;
  const std::filesystem::path serato = *home / "Music" / "_Serato_";
  locations.default_history_folder = serato / "History Export";
  locations.logs_folder = serato / "Logs";
  locations.app_data_dir = local_app_data && !local_app_data->empty()
                               ? *local_app_data / "Orvanta"
                               : *home / "Documents" / "Orvanta";

  std::error_code ec;
  std::filesystem::create_directory(*locations.app_data_dir, ec);
  if (ec || !std::filesystem::is_directory(*locations.app_data_dir, ec)) {
    locations.default_history_folder.reset();
    locations.logs_folder.reset();
    return locations;
  }
  locations.cache_file = *locations.app_data_dir / history::CACHE_FILE_NAME;
  locations.api_key_file = *locations.app_data_dir / "api_key.txt";
  return locations;
}

DataLocations data_locations_from_environment() {
  return compute_data_locations(user_home_folder(), environment_path("LOCALAPPDATA"));
}

}  // namespace mixlore::app
