// Rekordbox's playlist export of one set: tab-separated, a header line,
// then one line per play numbered from 1. Two headers occur:
//   "#\tArtwork\tTrack Title\tArtist\tAlbum\tGenre\tBPM\tRating\tTime\tKey\tDate Added"
//   "#\tTrack Title\tArtist\tBPM\tTime\tKey\tGenre\tDate Added"
// The title field holds the title only. BPM is written with two decimals,
// time as "mm:ss", the date added as "YYYY-MM-DD"; the artwork field is
// always empty, the rating sometimes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"
#include "random_source.h"
#include "set_model.h"

namespace mixlore::testing {

// Appends the export of `rows` with `eol` after every line, under the
// header with artwork when `with_artwork` is set. Junk rows borrow the
// details of a track drawn from `rng`; ratings are drawn from it too.
void write_rekordbox_export(std::string& out, const std::vector<PlayRow>& rows,
                            const Catalogue& catalogue, RandomSource& rng, bool with_artwork,
                            std::string_view eol);

}  // namespace mixlore::testing
