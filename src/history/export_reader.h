// Reads one play-history export into the titles played, in file order.
//
// Two export forms are understood: the Serato text export and the Rekordbox
// playlist export (tab-separated rows under a header line that begins with
// "#"). A Serato export is a fixed-width table: a header line naming the
// columns, a dash line, the session row, a dash line, then one entry per
// play, long names continued on lines that begin with a space. Its columns
// start where their names start in the header, counted in UTF-16 code
// units; an entry is "{artist} - {name}" from its name and artist columns.
// A Serato file without such a header is read line by line, each entry cut
// at its first time of day. Every title is cleaned: times and what follows
// them cut off, a leading track number removed, white space collapsed; junk
// entries are dropped. A UTF-8 byte-order mark is no part of the text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mixlore::history {

// Lower-case phrases that mark an entry as no track.
inline constexpr std::array<std::string_view, 4> JUNK_KEYWORDS = {
    "serato recording", "zorvath-partymix", "disco ball", "extended"};

enum class HistoryFormat { serato, rekordbox };

// An export larger than this is no play history (a set of some hundred
// tracks takes kilobytes): it is skipped with a diagnostic line.
inline constexpr std::uintmax_t MAX_EXPORT_BYTES = std::uintmax_t{256} << 20;

// The whole content of a history file that is read whole (an export, a
// session file, a day file): only a regular file of at most
// MAX_EXPORT_BYTES is read, so that neither a pipe nor a device can block
// the load; a larger one is skipped with the diagnostic line "Skipping
// {name}: larger than 256 MiB, not a play history". Nothing when the file
// is not read. Never throws.
std::optional<std::string> read_history_bytes(const std::filesystem::path& path);

// The titles of one export file. Never fails: a file that cannot be opened,
// read or decoded, that is no regular file (a folder, a pipe, a device) or
// that is larger than MAX_EXPORT_BYTES gives an empty list, as does running
// out of memory.
std::vector<std::string> read_export_file(const std::filesystem::path& filepath);

// The same for the raw bytes of an export.
std::vector<std::string> parse_export_bytes(std::string_view bytes);

// The same for bytes the reader may decode in place (no second copy).
std::vector<std::string> parse_export_buffer(std::string bytes);

// Serato when one of the first five lines is a Serato column header (its
// trimmed lower-case form begins with "name" and the next non-blank line
// begins with "---"). Otherwise Rekordbox when one of the first five lines,
// trimmed, begins with "#" before any line decides Serato (begins with "---"
// or mentions "start time"); Serato otherwise.
HistoryFormat detect_history_format(const std::vector<std::string_view>& lines);

// Under a column header, each entry's lines are cut into columns; the
// header, the session row and dash lines give nothing. Without one, each
// entry's trimmed lines are joined with one space.
std::vector<std::string> parse_serato_lines(const std::vector<std::string_view>& lines);

// Rows take the title and artist from the columns that the last header line
// names "Track Title" and "Artist" (or Italian "Titolo Brano" and
// "Artista"); without such a header, from fields 3 and 4.
std::vector<std::string> parse_rekordbox_lines(const std::vector<std::string_view>& lines);

// The cleaned title of one raw entry, or nothing when the entry is rejected.
std::optional<std::string> clean_and_validate_title(std::string_view raw_title);

}  // namespace mixlore::history
