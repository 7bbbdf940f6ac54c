#include "history/history_file.h"

#include <array>
#include <optional>

#include "history/engine_history.h"
#include "history/export_reader.h"
#include "history/mixxx_history.h"
#include "history/serato_database.h"
#include "history/serato_session.h"
#include "history/traktor_history.h"
#include "history/virtualdj_history.h"
#include "text/text.h"
#include "util/file_io.h"

namespace mixlore::history {
namespace {

std::vector<TitleSet> read_export_sets(const std::filesystem::path& path) {
  std::optional<std::string> bytes = read_history_bytes(path);
  if (!bytes) return {};
  std::vector<TitleSet> sets;
  sets.push_back(parse_export_buffer(std::move(*bytes)));
  return sets;
}

// Every kind of file that a history folder may hold, one row each.
const std::array HISTORY_FILE_FORMATS = {
    HistoryFileFormat{"text export", "*.txt", false, &read_export_sets},
    HistoryFileFormat{"Serato session", "*.session", false, &read_serato_session_file},
    HistoryFileFormat{"Serato database", "master.sqlite", true, &read_serato_database_file},
    HistoryFileFormat{"VirtualDJ history", "*.m3u", false, &read_virtualdj_history_file},
    HistoryFileFormat{"Traktor history", "*.nml", false, &read_traktor_history_file},
    HistoryFileFormat{"Engine DJ database", "hm.db", true, &read_engine_history_file},
    HistoryFileFormat{"Mixxx database", "mixxxdb.sqlite", true, &read_mixxx_history_file},
};

constexpr std::string_view WAL_SUFFIX = "-wal";

std::string lower_name(const std::filesystem::path& name) {
  std::u8string u8 = name.u8string();
  return text::to_lower(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
}

bool matches(std::string_view lower, std::string_view pattern) {
  if (pattern.starts_with('*')) return lower.ends_with(pattern.substr(1));
  return lower == pattern;
}

const HistoryFileFormat* format_of_lower_name(std::string_view lower) {
  for (const HistoryFileFormat& format : HISTORY_FILE_FORMATS) {
    if (matches(lower, format.pattern)) return &format;
  }
  return nullptr;
}

}  // namespace

const HistoryFileFormat* history_file_format(const std::filesystem::path& name) {
  return format_of_lower_name(lower_name(name));
}

bool is_history_file_name(const std::filesystem::path& name) {
  return history_file_format(name) != nullptr;
}

bool is_history_input_name(const std::filesystem::path& name) {
  std::string lower = lower_name(name);
  if (format_of_lower_name(lower)) return true;
  if (!lower.ends_with(WAL_SUFFIX)) return false;
  lower.resize(lower.size() - WAL_SUFFIX.size());
  const HistoryFileFormat* format = format_of_lower_name(lower);
  return format && format->is_database;
}

std::vector<TitleSet> read_history_file(const std::filesystem::path& path) {
  const HistoryFileFormat* format = history_file_format(path.filename());
  if (!format) return {};
  return format->read(path);
}

}  // namespace mixlore::history
