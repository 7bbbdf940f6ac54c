// One DJ set: which rows an export holds, in play order.
//
// Sets follow habits: after a track, the set takes one of its preferred
// follow-ups 60% of the time (the first the most often), plays it again 2%
// of the time, and otherwise draws a track by popularity. A play uses one
// of the track's other spellings 45% of the time when it has any. About
// 1.5% of plays are preceded by a junk row. Rekordbox rows lose their
// artist now and then; Serato titles now and then carry a tab or a run of
// spaces where they had one space.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "catalogue.h"
#include "history_generator.h"
#include "random_source.h"

namespace mixlore::testing {

// One row of a set, before it is written.
struct PlayRow {
  std::size_t track = WrittenRow::JUNK;  // JUNK for a row a reader must drop
  std::size_t spelling = 0;              // 0 = the usual spelling, 1.. = variants
  std::string artist;
  std::string title;
  unsigned playtime = 0;  // seconds
};

// The rows of a set of `plays` plays (junk rows not counted), for a Serato
// export when `serato` is set, else for Rekordbox.
std::vector<PlayRow> play_set(const Catalogue& catalogue, RandomSource& rng, std::size_t plays,
                              bool serato);

}  // namespace mixlore::testing
