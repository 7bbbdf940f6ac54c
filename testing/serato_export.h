// Serato's text export of one set (serato_table.h has its table).
//
// Three layouts (SeratoLayout): "name" holding "Artist - Title" followed by
// "start time", "end time", "playtime", "deck", "notes"; the same with an
// "artist" column second and the title alone in "name"; and no times
// ("name", "playtime", "deck", "notes", "length", "key", "bpm", "artist"),
// the artist last. The session row holds the date, the session's start and
// end and its length. Times of day on a 24-hour clock ("20:03:00"), a
// 12-hour clock ("8:03:00 PM") or with dots and a time zone ("20.03.00
// EEST"), with the date to match ("2019-05-26", "5/26/2019", "Serato
// 26.5.2019"). Sets start in the evening; each track starts a little
// before the previous one ends. Decks alternate between 1 and 2, or now and
// then jump among four.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"
#include "history_generator.h"
#include "random_source.h"
#include "set_model.h"

namespace mixlore::testing {

struct SeratoStyle {
  SeratoLayout layout;
  SeratoClock clock;
  bool wraps;      // names too long for a capped name column are wrapped
  bool pads_last;  // the last column is padded like the others
};

// The styles of the first Serato exports of every folder: each layout and
// clock, and wrapped names, at least once.
inline constexpr std::array<SeratoStyle, 4> OPENING_SERATO_STYLES{{
    {SeratoLayout::artist_second, SeratoClock::twelve_hour, false, false},
    {SeratoLayout::artist_in_name, SeratoClock::twenty_four_hour, true, true},
    {SeratoLayout::no_times_artist_last, SeratoClock::twelve_hour, false, true},
    {SeratoLayout::artist_second, SeratoClock::dotted, false, false},
}};

// A style drawn with the weights of real folders.
SeratoStyle random_serato_style(RandomSource& rng);

// Appends the export of `rows`, played on `day`, in `style` with `eol`
// after every line. Draws the set's times, decks and name cap from `rng`.
void write_serato_export(std::string& out, const std::vector<PlayRow>& rows,
                         const Catalogue& catalogue, RandomSource& rng, const SeratoStyle& style,
                         long long day, std::string_view eol);

}  // namespace mixlore::testing
