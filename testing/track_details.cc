#include "track_details.h"

#include "number_text.h"
#include "random_source.h"
#include "word_lists.h"

namespace mixlore::testing {
namespace {

// An album named after the title, or made up; sometimes an EP or LP.
std::string album_of(const Catalogue& catalogue, std::size_t track, RandomSource& rng) {
  std::string album;
  const CatalogueTrack& t = catalogue.tracks[track];
  if (rng.chance(500)) {
    album = catalogue.spellings[t.first_spelling].title.substr(0, t.title_core_length);
  } else {
    album = rng.pick(ADJECTIVES);
    album += ' ';
    album += rng.pick(NOUNS);
  }
  if (rng.chance(300)) album += rng.chance(500) ? " EP" : " LP";
  return album;
}

}  // namespace

TrackDetails details_of(const Catalogue& catalogue, std::size_t track, long long first_day) {
  RandomSource rng(catalogue.tracks[track].details_seed);
  TrackDetails d;
  if (rng.chance(550)) d.album = album_of(catalogue, track, rng);
  d.genre = rng.pick(GENRES);
  d.bpm_hundredths = 9000 + rng.below_unsigned(8500);
  if (rng.chance(700)) d.bpm_hundredths -= d.bpm_hundredths % 100;
  if (rng.chance(500)) {
    append_number(d.key, 1 + rng.below(12), 1);
    d.key += rng.chance(500) ? 'A' : 'B';
  } else {
    d.key = rng.pick(CLASSIC_KEYS);
  }
  d.duration = 150 + rng.below_unsigned(330);
  d.added_day = first_day - 1 - static_cast<long long>(rng.below(900));
  return d;
}

}  // namespace mixlore::testing
