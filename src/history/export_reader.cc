#include "history/export_reader.h"

#include <algorithm>
#include <cstddef>

#include "text/text.h"
#include "util/file_io.h"

namespace mixlore::history {
namespace {

bool is_blank(std::string_view line) { return text::trim(line).empty(); }

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string_view::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

struct CodePoint {
  char32_t value;
  std::size_t offset;  // byte offset in the text
};

// The code points of `s` with their byte offsets. (No thread_local buffer
// reused by each thread: exports are read on worker threads, and with
// MinGW the end of a thread that holds a thread_local object with a
// destructor can corrupt the heap.)
std::vector<CodePoint> code_points(std::string_view s) {
  std::vector<CodePoint> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t at = i;
    out.push_back({text::next_code_point(s, i), at});
  }
  return out;
}

// Byte offset of the leftmost "dd:dd:dd" (decimal digits of any script).
std::size_t find_time_of_day(std::string_view s, const std::vector<CodePoint>& cps) {
  auto digit = [&](std::size_t k) { return text::is_decimal_digit(cps[k].value); };
  auto colon = [&](std::size_t k) { return cps[k].value == U':'; };
  for (std::size_t k = 0; k + 8 <= cps.size(); ++k) {
    if (digit(k) && digit(k + 1) && colon(k + 2) && digit(k + 3) && digit(k + 4) && colon(k + 5) &&
        digit(k + 6) && digit(k + 7)) {
      return cps[k].offset;
    }
  }
  return s.size();
}

// Byte length of a leading track number: digits, a full stop, white space.
std::size_t track_number_length(std::string_view s, const std::vector<CodePoint>& cps) {
  std::size_t k = 0;
  while (k < cps.size() && text::is_decimal_digit(cps[k].value)) ++k;
  if (k == 0 || k == cps.size() || cps[k].value != U'.') return 0;
  ++k;
  while (k < cps.size() && text::is_white_space(cps[k].value)) ++k;
  return k == cps.size() ? s.size() : cps[k].offset;
}

// Where the title and artist stand in a Rekordbox row, counted from 1.
struct RekordboxColumns {
  std::size_t title = 3;
  std::size_t artist = 4;  // 0: the layout has no artist column
};

std::optional<RekordboxColumns> columns_named_by_header(std::string_view trimmed_header) {
  std::vector<std::string_view> fields = split_fields(trimmed_header);
  RekordboxColumns columns{0, 0};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string_view name = text::trim(fields[i]);
    if (name == "Track Title" && columns.title == 0) columns.title = i + 1;
    if (name == "Artist" && columns.artist == 0) columns.artist = i + 1;
  }
  if (columns.title == 0) return std::nullopt;
  return columns;
}

// The same two cuts for ASCII text, without decoding.
std::string_view cut_time_and_track_number_ascii(std::string_view s) {
  auto digit = [&](std::size_t k) { return s[k] >= '0' && s[k] <= '9'; };
  // The leftmost "dd:dd:dd" starts two characters before the first colon
  // that completes one.
  for (std::size_t c = s.find(':'); c != std::string_view::npos; c = s.find(':', c + 1)) {
    if (c >= 2 && c + 6 <= s.size() && digit(c - 2) && digit(c - 1) && digit(c + 1) &&
        digit(c + 2) && s[c + 3] == ':' && digit(c + 4) && digit(c + 5)) {
      s = s.substr(0, c - 2);
      break;
    }
  }
  std::size_t k = 0;
  while (k < s.size() && digit(k)) ++k;
  if (k == 0 || k == s.size() || s[k] != '.') return s;
  ++k;
  while (k < s.size() && text::white_space_length(s, k) == 1) ++k;
  return s.substr(k);
}

}  // namespace

std::optional<std::string> clean_and_validate_title(std::string_view raw_title) {
  if (text::is_ascii(raw_title)) {
    std::string title = text::collapse_white_space(cut_time_and_track_number_ascii(raw_title));
    if (title.empty()) return std::nullopt;
    for (std::string_view junk : JUNK_KEYWORDS) {
      if (text::contains_lower(title, junk)) return std::nullopt;
    }
    return title;
  }
  std::vector<CodePoint> cps = code_points(raw_title);
  std::size_t cut = find_time_of_day(raw_title, cps);
  std::string_view before_time = raw_title.substr(0, cut);
  cps.resize(static_cast<std::size_t>(
      std::lower_bound(cps.begin(), cps.end(), cut,
                       [](const CodePoint& cp, std::size_t at) { return cp.offset < at; }) -
      cps.begin()));
  std::string_view name = before_time.substr(track_number_length(before_time, cps));
  std::string title = text::collapse_white_space(name);
  if (title.empty()) return std::nullopt;
  std::string lower = text::to_lower(title);
  for (std::string_view junk : JUNK_KEYWORDS) {
    if (lower.find(junk) != std::string::npos) return std::nullopt;
  }
  return title;
}

HistoryFormat _detect_history_format(const std::vector<std::string_view>& lines) {
  std::size_t n = std::min<std::size_t>(lines.size(), 5);
  for (std::size_t i = 0; i < n; ++i) {
    std::string_view trimmed = text::trim(lines[i]);
    if (starts_with(trimmed, "#")) return HistoryFormat::rekordbox;
    if (starts_with(trimmed, "---") || text::contains_lower(lines[i], "start time")) {
      return HistoryFormat::serato;
    }
  }
  return HistoryFormat::serato;
}

std::vector<std::string> _parse_serato_lines(const std::vector<std::string_view>& lines) {
  std::vector<std::string> titles;
  std::vector<std::string_view> buffer;
  auto complete_entry = [&] {
    if (buffer.empty()) return;
    std::string joined;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      if (i > 0) joined.push_back(' ');
      joined.append(text::trim(buffer[i]));
    }
    buffer.clear();
    if (auto title = clean_and_validate_title(joined)) titles.push_back(std::move(*title));
  };
  for (std::string_view line : lines) {
    if (starts_with(line, "---") || text::contains_lower(line, "start time") || is_blank(line))
      continue;
    if (!starts_with(line, " ")) complete_entry();
    buffer.push_back(line);
  }
  complete_entry();
  return titles;
}

std::vector<std::string> _parse_rekordbox_lines(const std::vector<std::string_view>& lines) {
  std::vector<std::string> titles;
  RekordboxColumns columns;
  for (std::string_view raw_line : lines) {
    std::string_view line = text::trim(raw_line);
    if (line.empty()) continue;
    if (starts_with(line, "#")) {
      if (auto named = columns_named_by_header(line)) columns = *named;
      continue;
    }
    std::vector<std::string_view> fields = split_fields(line);
    if (fields.size() < 3 || fields.size() < columns.title) continue;
    std::string_view title = text::trim(fields[columns.title - 1]);
    std::string_view artist;
    if (columns.artist != 0 && fields.size() >= columns.artist) {
      artist = text::trim(fields[columns.artist - 1]);
    }
    if (title.empty()) continue;
    std::string raw =
        artist.empty() ? std::string(title) : std::string(artist) + " - " + std::string(title);
    if (auto cleaned = clean_and_validate_title(raw)) titles.push_back(std::move(*cleaned));
  }
  return titles;
}

std::vector<std::string> parse_export_bytes(std::string_view bytes) {
  std::optional<std::string> decoded = text::decode_export_bytes(bytes);
  if (!decoded) return {};
  std::vector<std::string_view> lines = text::split_lines(*decoded);
  if (lines.empty()) return {};
  if (_detect_history_format(lines) == HistoryFormat::rekordbox)
    return _parse_rekordbox_lines(lines);
  return _parse_serato_lines(lines);
}

std::vector<std::string> parse_txt_file_robust(const std::filesystem::path& filepath) {
  std::optional<std::string> bytes = read_whole_file(filepath);
  if (!bytes) return {};
  return parse_export_bytes(*bytes);
}

}  // namespace mixlore::history
