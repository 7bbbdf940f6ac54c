// Made-up track names: the parts a name is built from, how the parts are
// spelled out as artist and title, and the random artists, titles and mix
// tags of the catalogue.
//
// Artists are people, bands, handles or names outside ASCII (accented
// Latin, Cyrillic, Greek, Japanese, Korean); titles are word combinations,
// phrases with apostrophes, numbers, the odd emoji and, rarely, titles
// longer than 200 code points. No made-up name contains a junk marker by
// design, but callers still check (a mix tag names an artist).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "random_source.h"

namespace mixlore::testing {

// A track split into the pieces that spelling variants play with.
struct TrackParts {
  std::string main_artist;
  std::string second_artist;  // empty unless a duo
  bool second_with_and = false;
  std::string guest;           // empty unless featuring someone
  std::size_t feat_style = 0;  // index into FEAT_STYLES
  bool guest_in_title = false;
  std::string title;  // without guest or mix tag
  std::string mix;    // "(Radio Edit)", "[Bootleg]", ... or empty
};

// A name as written in a file.
struct Spelling {
  std::string artist;
  std::string title;
};

// The parts written out: "A & B feat. C" - "Title (Radio Edit)", or the
// guest in the title: "Title (feat. C) (Radio Edit)".
Spelling spell(const TrackParts& parts);

// A random artist.
std::string make_artist(RandomSource& rng);

// A random title, without guest or mix tag.
std::string make_title(RandomSource& rng);

// A random mix tag, often none; a remix names one of `artists`, which must
// not be empty.
std::string make_mix(RandomSource& rng, const std::vector<std::string>& artists);

}  // namespace mixlore::testing
