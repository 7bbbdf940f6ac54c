#include "rekordbox_export.h"

#include <initializer_list>

#include "calendar.h"
#include "number_text.h"
#include "track_details.h"

namespace mixlore::testing {
namespace {

constexpr std::string_view HEADER_WITH_ARTWORK =
    "#\tArtwork\tTrack Title\tArtist\tAlbum\tGenre\tBPM\tRating\tTime\tKey\tDate Added";
constexpr std::string_view PLAIN_HEADER =
    "#\tTrack Title\tArtist\tBPM\tTime\tKey\tGenre\tDate Added";

// Appends each field followed by a tab.
void append_fields(std::string& out, std::initializer_list<std::string_view> fields) {
  for (std::string_view field : fields) {
    out += field;
    out += '\t';
  }
}

std::string bpm_text(const TrackDetails& d) {
  std::string bpm;
  append_number(bpm, d.bpm_hundredths / 100, 1);
  bpm += '.';
  append_number(bpm, d.bpm_hundredths % 100, 2);
  return bpm;
}

std::string time_text(const TrackDetails& d) {
  std::string time;
  append_number(time, d.duration / 60, 2);
  time += ':';
  append_number(time, d.duration % 60, 2);
  return time;
}

// The fields from artwork to key of the header with artwork, each followed
// by a tab.
void append_artwork_fields(std::string& out, const PlayRow& row, const TrackDetails& d,
                           RandomSource& rng) {
  append_fields(out, {"", row.title, row.artist, d.album, d.genre, bpm_text(d)});
  if (rng.chance(400)) append_number(out, rng.below(6), 1);
  out += '\t';
  append_fields(out, {time_text(d), d.key});
}

}  // namespace

void write_rekordbox_export(std::string& out, const std::vector<PlayRow>& rows,
                            const Catalogue& catalogue, RandomSource& rng, bool with_artwork,
                            std::string_view eol) {
  out += with_artwork ? HEADER_WITH_ARTWORK : PLAIN_HEADER;
  out += eol;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PlayRow& row = rows[i];
    // Junk rows borrow the details of some real track.
    const std::size_t source =
        row.track != WrittenRow::JUNK ? row.track : rng.below(catalogue.tracks.size());
    const TrackDetails d = details_of(catalogue, source, FIRST_DAY);
    append_number(out, i + 1, 1);
    out += '\t';
    if (with_artwork) {
      append_artwork_fields(out, row, d, rng);
    } else {
      append_fields(out, {row.title, row.artist, bpm_text(d), time_text(d), d.key, d.genre});
    }
    append_date(out, d.added_day);
    out += eol;
  }
}

}  // namespace mixlore::testing
