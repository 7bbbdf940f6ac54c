// The made-up catalogue: the distinct tracks of a folder, their spellings,
// their popularity and the DJ's habits between them.
//
// Two different tracks never share an identity (track_identity.h), so no
// spelling of one is the same song as a spelling of another. A share of
// tracks (HistoryOptions::variant_rate) gets up to three other spellings
// (spelling_variants.h). Popularity falls with the track's index, about as
// 1 / (index + 8)^0.75. Every track of a catalogue of two or more has two
// to four preferred follow-ups other than itself, popular ones more often.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "history_generator.h"
#include "random_source.h"
#include "track_names.h"

namespace mixlore::testing {

struct CatalogueTrack {
  std::uint32_t first_spelling = 0;       // index into Catalogue::spellings of the usual one
  std::uint32_t spelling_count = 1;       // the usual spelling and its variants, in a row
  std::uint32_t title_core_length = 0;    // bytes of the usual title before guest and mix
  std::array<std::uint32_t, 4> habits{};  // preferred follow-ups, the strongest first
  std::uint32_t habit_count = 0;
  std::uint64_t details_seed = 0;  // album, BPM, key, ... are drawn from this when needed
};

struct Catalogue {
  std::vector<CatalogueTrack> tracks;
  std::vector<Spelling> spellings;
  std::vector<std::uint64_t> popularity;  // cumulative weights by track index
};

// The catalogue of `options` (tracks, variant_rate, seed), drawn from
// stream 1 of the seed (random_source.h). REQUIRES: options.tracks >= 1.
Catalogue make_catalogue(const HistoryOptions& options);

// A track index drawn by popularity.
std::size_t popular_track(const Catalogue& catalogue, RandomSource& rng);

}  // namespace mixlore::testing
