#include "history/serato_database.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace mixlore::history {
std::variant<std::vector<PlayedSet>, DatabaseError> read_serato_database(
    const std::filesystem::path& path) {
  std::vector<PlayedSet> sets;
  // One statement, so that the sets come from one state of the database.
  std::optional<DatabaseError> error = read_database(path, [&](const ReadOnlyDatabase& db) {
    sets.clear();
    std::optional<std::int64_t> session;
    return db.for_each_row(
        "SELECT s.id, e.id, e.name, e.artist, e.file_name, e.portable_id"
        " FROM history_session AS s LEFT JOIN history_entry AS e"
        " ON e.session_id = s.id AND e.played = 1"
        " ORDER BY s.id, e.start_time, e.id",
        {}, [&](const DatabaseRow& row) {
          if (session != row.integer(0)) {
            session = row.integer(0);
            sets.emplace_back();
          }
          if (row.is_null(1)) return;  // a session without plays
          PlayedTrack play{row.text(2), row.text(3), row.text(4)};
          if (play.path.empty()) play.path = row.text(5);
          sets.back().push_back(std::move(play));
        });
  });
  if (error) return *error;
  return sets;
}

std::vector<TitleSet> read_serato_database_file(const std::filesystem::path& path) {
  auto read = read_serato_database(path);
  std::vector<TitleSet> sets;
  if (auto* played = std::get_if<std::vector<PlayedSet>>(&read)) {
    sets.reserve(played->size());
    for (const PlayedSet& set : *played) sets.push_back(titles_of_set(set));
  }
  return sets;
}

}  // namespace mixlore::history
