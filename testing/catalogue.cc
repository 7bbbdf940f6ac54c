#include "catalogue.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>

#include "number_text.h"
#include "spelling_variants.h"
#include "track_identity.h"

namespace mixlore::testing {
namespace {

constexpr std::uint64_t CATALOGUE_STREAM = 1;

std::uint64_t identity_of(const TrackParts& parts) {
  return IdentityHash().add(parts.main_artist).add(parts.second_artist).add(parts.title).value();
}

bool is_junk(const Spelling& s) {
  return contains_junk_marker(s.artist) || contains_junk_marker(s.title);
}

// Builds a catalogue track by track; every draw comes from one stream, in a
// fixed order.
class CatalogueBuilder {
 public:
  explicit CatalogueBuilder(const HistoryOptions& options)
      : rng_(stream_seed(options.seed, CATALOGUE_STREAM)), variant_rate_(options.variant_rate) {
    const std::size_t n = options.tracks;
    catalogue_.tracks.resize(n);
    catalogue_.spellings.reserve(n + n / 4);
    identities_.reserve(n + n / 4);
    artists_.resize(n / 3 + 1);
    for (std::string& artist : artists_) artist = make_artist(rng_);
  }

  Catalogue build() {
    for (std::size_t t = 0; t < catalogue_.tracks.size(); ++t) add_track(t);
    add_popularity();
    for (std::size_t t = 0; t < catalogue_.tracks.size(); ++t) add_habits(t);
    return std::move(catalogue_);
  }

 private:
  // An artist, one of the prolific few about a third of the time.
  const std::string& pick_artist() {
    const std::size_t prolific = artists_.size() / 20 + 1;
    return rng_.chance(350) ? artists_[rng_.below(prolific)]
                            : artists_[rng_.below(artists_.size())];
  }

  // The parts of a track drawn at random, maybe taken already.
  TrackParts draw_parts(std::size_t t, int attempt) {
    TrackParts parts;
    parts.main_artist = pick_artist();
    if (rng_.chance(80)) {
      parts.second_artist = pick_artist();
      parts.second_with_and = rng_.chance(250);
      if (parts.second_artist == parts.main_artist) parts.second_artist.clear();
    }
    if (rng_.chance(120)) {
      parts.guest = pick_artist();
      parts.feat_style = weighted_index(rng_, std::array<unsigned, 3>{600, 250, 150});
      parts.guest_in_title = rng_.chance(500);
      if (parts.guest == parts.main_artist || parts.guest == parts.second_artist) {
        parts.guest.clear();
      }
    }
    parts.title = make_title(rng_);
    if (attempt >= 8) {  // crowded word space: make it unique by force
      parts.title += ' ';
      append_number(parts.title, t, 1);
    }
    parts.mix = make_mix(rng_, artists_);
    return parts;
  }

  void add_track(std::size_t t) {
    TrackParts parts;
    std::uint64_t identity = 0;
    for (int attempt = 0;; ++attempt) {
      parts = draw_parts(t, attempt);
      if (is_junk(spell(parts))) continue;
      identity = identity_of(parts);
      if (identities_.insert(identity).second) break;
    }
    CatalogueTrack& track = catalogue_.tracks[t];
    track.first_spelling = static_cast<std::uint32_t>(catalogue_.spellings.size());
    track.title_core_length = static_cast<std::uint32_t>(parts.title.size());
    track.details_seed = rng_.next();
    catalogue_.spellings.push_back(spell(parts));
    if (rng_.chance_of(variant_rate_)) {
      track.spelling_count = static_cast<std::uint32_t>(1 + add_variants(track, parts, identity));
    }
  }

  // Adds other spellings of the track just added; returns how many. Since
  // identities are unique per track, a variant can only clash with the
  // spellings of its own track.
  std::size_t add_variants(const CatalogueTrack& track, const TrackParts& parts,
                           std::uint64_t identity) {
    const std::size_t wanted = 1 + weighted_index(rng_, std::array<unsigned, 3>{700, 250, 50});
    std::size_t made = 0;
    for (int attempt = 0; attempt < 12 && made < wanted; ++attempt) {
      Spelling variant;
      TrackParts variant_parts;
      if (!make_variant(parts, rng_, variant, variant_parts) || is_junk(variant)) continue;
      const auto own = catalogue_.spellings.begin() + track.first_spelling;
      if (std::any_of(own, catalogue_.spellings.end(), [&variant](const Spelling& o) {
            return o.artist == variant.artist && o.title == variant.title;
          })) {
        continue;
      }
      // A typo can turn the name into another track's; refuse that.
      const std::uint64_t variant_identity = identity_of(variant_parts);
      if (variant_identity != identity && !identities_.insert(variant_identity).second) continue;
      catalogue_.spellings.push_back(std::move(variant));
      ++made;
    }
    return made;
  }

  // Weight of the track at index r: about 1 / (r + 8)^0.75, in integers.
  // IEEE 754 rounds square roots and quotients exactly, so the weights are
  // the same on every platform.
  void add_popularity() {
    std::vector<std::uint64_t>& popularity = catalogue_.popularity;
    popularity.resize(catalogue_.tracks.size());
    std::uint64_t total = 0;
    for (std::size_t r = 0; r < popularity.size(); ++r) {
      const double x = static_cast<double>(r + 8);
      const double w = 1099511627776.0 / (std::sqrt(x) * std::sqrt(std::sqrt(x)));
      total += static_cast<std::uint64_t>(w) + 1;
      popularity[r] = total;
    }
  }

  void add_habits(std::size_t t) {
    const std::size_t n = catalogue_.tracks.size();
    CatalogueTrack& track = catalogue_.tracks[t];
    const std::size_t count = n > 1 ? 2 + rng_.below(3) : 0;
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t next = popular_track(catalogue_, rng_);
      if (next == t) next = (t + 1 + rng_.below(n - 1)) % n;
      track.habits[track.habit_count++] = static_cast<std::uint32_t>(next);
    }
  }

  RandomSource rng_;
  const double variant_rate_;
  Catalogue catalogue_;
  std::vector<std::string> artists_;
  // Identities in use: every track's own, plus those its typo variants took.
  std::unordered_set<std::uint64_t> identities_;
};

}  // namespace

Catalogue make_catalogue(const HistoryOptions& options) {
  return CatalogueBuilder(options).build();
}

std::size_t popular_track(const Catalogue& catalogue, RandomSource& rng) {
  const std::vector<std::uint64_t>& popularity = catalogue.popularity;
  const std::uint64_t roll = rng.next() % popularity.back();
  return static_cast<std::size_t>(std::upper_bound(popularity.begin(), popularity.end(), roll) -
                                  popularity.begin());
}

}  // namespace mixlore::testing
