// What the exports show of a track besides its name: album, genre, BPM,
// key, length and the day it was added to the library. Drawn from the
// track's own seed, so a track shows the same details in every file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "catalogue.h"

namespace mixlore::testing {

struct TrackDetails {
  std::string album;  // often empty
  std::string_view genre;
  unsigned bpm_hundredths;  // 90.00 to 174.99, mostly whole
  std::string key;          // "8A" or "F#m"
  unsigned duration;        // seconds
  long long added_day;      // days since 1970-01-01, before `first_day`
};

// The details of `track` in `catalogue`, added up to 900 days before
// `first_day`.
TrackDetails details_of(const Catalogue& catalogue, std::size_t track, long long first_day);

}  // namespace mixlore::testing
