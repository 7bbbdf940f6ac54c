// Writes folders of made-up DJ play-history exports for tests, benchmarks
// and the sample folder.
//
// The output is a pure function of HistoryOptions: the same options give
// byte-identical files on every platform (own PRNG, integer or correctly
// rounded arithmetic only, no std:: distributions).
//
// What a folder contains
// ----------------------
// * Export files named "YYYY-MM-DD Set NNNN.txt" in date order; about 2% end
//   in ".TXT" or ".Txt".
// * Two formats, mixed:
//   - Serato text export. A header line of fixed-width column names
//     ("name", "artist", "start time", "end time", "playtime", "deck",
//     "notes"), a line of dashes, often a session row (the date plus the
//     session's start, end and length) followed by another dash line, then
//     one row per play: "Artist - Title" padded with spaces up to the
//     "start time" column, then start "hh:mm:ss", end "hh:mm:ss",
//     playtime "00:mm:ss" and the deck number, each padded to its header
//     column. Columns are counted in code points. A name too long for its
//     column is hard-wrapped: the first line holds the first part of the
//     name and nothing else, each further line starts with exactly one space
//     followed by the next part, and the times follow the last part. A wrap
//     never falls next to whitespace, so the name is rebuilt by appending
//     every continuation line minus its one leading space. Now and then a
//     name carries a tab or a run of spaces where it would have one space.
//   - Rekordbox playlist export, tab-separated, with the header
//     "#\tArtwork\tTrack Title\tArtist\tAlbum\tGenre\tBPM\tRating\tTime\tKey\tDate Added"
//     or "#\tTrack Title\tArtist\tBPM\tTime\tKey\tGenre\tDate Added".
//     The title field holds the title only; the artist field is sometimes
//     empty.
// * Encodings: UTF-8, UTF-8 with BOM, UTF-16LE with BOM, UTF-16BE with BOM.
//   Line endings: CR LF, LF or lone CR, one kind per file. Serato files are
//   mostly UTF-8, Rekordbox files mostly UTF-16LE with CR LF.
// * The first eight exports always use a fixed mix, so any folder with at
//   least eight exports holds every format, both Rekordbox headers, every
//   encoding and every line ending.
// * Junk rows a reader has to drop: "Serato Recording" rows (Serato only)
//   and tracks whose title contains "Extended Mix" or "Disco Ball". Real
//   tracks never contain those phrases.
// * Optionally "notes.md" and "backup.txt.bak" (a byte copy of the first
//   export), which are not exports and must be ignored.
//
// Tracks are "Artist - Title" pairs with guests ("feat.", "ft.", "Feat."),
// "&", numbers, apostrophes, mix tags in brackets, accented Latin, Cyrillic,
// Greek, Japanese, Korean, the odd emoji and, rarely, titles longer than 200
// code points. A share of tracks (variant_rate) also appears under other
// spellings: mix tag dropped or added, another "feat." style, accents
// dropped, changed letter case, a one-letter typo, "&" swapped with "and",
// or a doubled space. Two different tracks never share artist and title,
// even ignoring case, accents and spaces.
//
// Sets follow habits: every track has a few preferred follow-ups that a set
// takes most of the time; otherwise the next track is a popularity-weighted
// (Zipf-like) pick, and now and then the same track is played twice in a row.

#ifndef MIXLORE_TESTING_HISTORY_GENERATOR_H_
#define MIXLORE_TESTING_HISTORY_GENERATOR_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace mixlore::testing {

struct HistoryOptions {
  std::size_t tracks = 8000;          // distinct tracks, spelling variants not counted; >= 1
  std::size_t exports = 600;          // export files to write
  std::size_t plays_per_export = 50;  // mean plays per export; each file gets 50%..150% of it
  std::uint64_t seed = 1;
  double variant_rate = 0.15;    // share of tracks with other spellings, in [0, 1]
  bool non_export_files = true;  // also write notes.md and backup.txt.bak
  bool keep_rows = false;        // fill GeneratedFile::rows (costs memory)
};

enum class ExportFormat { kSerato, kRekordboxWithArtwork, kRekordboxPlain };
enum class TextEncoding { kUtf8, kUtf8Bom, kUtf16LeBom, kUtf16BeBom };
enum class LineEnding { kCrLf, kLf, kCr };

// One row of an export as written, converted to UTF-8.
struct WrittenRow {
  static constexpr std::size_t kJunk = std::numeric_limits<std::size_t>::max();
  std::size_t track = kJunk;  // index into the made-up catalogue; kJunk for rows to drop
  std::size_t spelling = 0;   // 0 = the track's usual spelling, 1.. = variants
  // A Serato row's name is artist + " - " + title, or the title alone when the
  // artist is empty (only junk rows). Whitespace noise is included as written.
  std::string artist;
  std::string title;
};

struct GeneratedFile {
  std::filesystem::path path;
  ExportFormat format = ExportFormat::kSerato;
  TextEncoding encoding = TextEncoding::kUtf8;
  LineEnding line_ending = LineEnding::kCrLf;
  std::size_t plays = 0;         // rows of real tracks
  std::size_t junk_rows = 0;     // rows a reader must drop
  std::vector<WrittenRow> rows;  // every row in file order; only with keep_rows
};

struct GeneratedHistory {
  std::vector<GeneratedFile> files;                // the exports, in date order
  std::vector<std::filesystem::path> other_files;  // files that are not exports
  std::size_t plays = 0;
  std::size_t junk_rows = 0;
  // Distinct (track, spelling) pairs written at least once. A Rekordbox row
  // with an empty artist counts towards the spelling it was cut from.
  std::size_t distinct_titles_written = 0;
};

// Writes the folder described by options into `folder`, creating it if
// missing. Files of the same name are overwritten, other files left alone.
// Throws std::invalid_argument for bad options and std::runtime_error when a
// file cannot be written.
GeneratedHistory write_history_folder(const std::filesystem::path& folder,
                                      const HistoryOptions& options);

}  // namespace mixlore::testing

#endif  // MIXLORE_TESTING_HISTORY_GENERATOR_H_
