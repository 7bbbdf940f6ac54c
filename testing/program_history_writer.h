// Turns some exports of a generated history folder into the DJ programs'
// own history files, so that a folder holds every kind of history file
// with the same sets of plays as before.
//
// Of the exports in date order, counted from 0, number i becomes by i % 6:
//   1  a VirtualDJ day file, "<export name>.m3u" (every other one ".M3U"):
//      UTF-8, with a byte-order mark in every other file, CR LF or LF; now
//      and then a play without tags, known by its file name alone
//   2  a Traktor session file, "history_<export name>.nml" (every other one
//      ".NML"): the collection in the reverse order of first play, and one
//      track loaded but not played to the master
//   3  a set of the Engine DJ database "hm.db", which also holds a deleted
//      list
//   4  a set of the Mixxx database "mixxxdb.sqlite", which also holds a
//      playlist of the DJ's own (no history)
// and 0 and 5 stay exports. The export a file replaces is removed. Each
// play, junk rows included, keeps its artist and title as the export wrote
// them, so that every set gives the same titles as its export.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "history_generator.h"

namespace mixlore::testing {

// One file written, and the exports whose sets it holds (their positions in
// GeneratedHistory::files), in the order of its sets.
struct ProgramHistoryFile {
  std::filesystem::path path;
  std::vector<std::size_t> exports;
};

struct ProgramHistoryFiles {
  std::size_t virtualdj = 0;  // files written
  std::size_t traktor = 0;
  std::size_t engine_sets = 0;            // sets in hm.db
  std::size_t mixxx_sets = 0;             // sets in mixxxdb.sqlite
  std::vector<ProgramHistoryFile> files;  // the databases last
};

// Rewrites the exports of `history`, written into `folder` with keep_rows
// set, as described above. Throws std::invalid_argument when the rows were
// not kept and std::runtime_error when a file cannot be written.
ProgramHistoryFiles rewrite_as_program_histories(const GeneratedHistory& history,
                                                 const std::filesystem::path& folder);

// Writes the set of one export (written with keep_rows) into `folder` in
// every other program's kind, beside the export, each alone in its file:
// "<export name>.m3u", "history_<export name>.nml", "hm.db" and
// "mixxxdb.sqlite". Returns the paths written. Throws as above.
std::vector<std::filesystem::path> write_in_every_program(const GeneratedFile& file,
                                                          const std::filesystem::path& folder);

}  // namespace mixlore::testing
