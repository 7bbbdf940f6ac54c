#include "serato_table.h"

#include <algorithm>
#include <utility>

#include "name_edits.h"
#include "utf8.h"

namespace mixlore::testing {
namespace {

// Serato pads every column to its longest value plus this.
constexpr std::size_t COLUMN_GAP = 5;

// A name cut at single spaces into pieces of at most `room` code units; a
// word longer than that stays whole. Joined with one space, the pieces give
// the name back.
std::vector<std::string> wrap_name(const std::string& name, std::size_t room) {
  std::vector<std::string> pieces(1);
  std::size_t start = 0;
  auto add_word = [&](std::size_t end) {
    const std::string_view word = std::string_view(name).substr(start, end - start);
    std::string& piece = pieces.back();
    if (!piece.empty() && utf16_length(piece) + 1 + utf16_length(word) > room) {
      pieces.emplace_back();
    } else if (!piece.empty()) {
      piece += ' ';
    }
    pieces.back() += word;
    start = end + 1;
  };
  for (std::size_t space : single_spaces(name)) add_word(space);
  add_word(name.size());
  return pieces;
}

// Cuts the names of the plays that do not fit `cap`: the name cell keeps
// the last piece, `leading_pieces` of the row receives the others.
void wrap_long_names(SeratoTable& table, std::vector<std::vector<std::string>>& leading_pieces) {
  const std::size_t cap = table.name_cap;
  for (std::size_t r = 2; r < table.rows.size(); ++r) {
    std::string& name = table.rows[r][0];
    if (utf16_length(name) + COLUMN_GAP <= cap) continue;
    std::vector<std::string> pieces = wrap_name(name, cap - COLUMN_GAP);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      std::string piece;
      if (p > 0) piece += ' ';
      piece += pieces[p];
      if (p + 1 == pieces.size()) {
        name = std::move(piece);
      } else {
        leading_pieces[r].push_back(std::move(piece));
      }
    }
  }
}

std::vector<std::size_t> column_widths(const SeratoTable& table) {
  std::vector<std::size_t> widths(table.rows[0].size(), 0);
  widths[0] = table.name_cap;
  for (const std::vector<std::string>& row : table.rows) {
    for (std::size_t c = 0; c < widths.size(); ++c) {
      widths[c] = std::max(widths[c], utf16_length(row[c]) + COLUMN_GAP);
    }
  }
  return widths;
}

// One line of the table: the cells padded to their columns' widths, the
// last one only when `pads_last` is set (else trailing spaces are cut).
std::string table_line(const std::vector<std::string>& cells,
                       const std::vector<std::size_t>& widths, bool pads_last) {
  std::string line;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    line += cells[c];
    const std::size_t n = utf16_length(cells[c]);
    if ((c + 1 < cells.size() || pads_last) && n < widths[c]) line.append(widths[c] - n, ' ');
  }
  if (!pads_last) line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

}  // namespace

void write_serato_table(std::string& out, SeratoTable table, std::string_view eol) {
  std::vector<std::vector<std::string>> leading_pieces(table.rows.size());
  if (table.name_cap > 0) wrap_long_names(table, leading_pieces);
  const std::vector<std::size_t> widths = column_widths(table);
  std::size_t total = 0;
  for (std::size_t w : widths) total += w;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    for (const std::string& piece : leading_pieces[r]) {
      out += piece;
      out += eol;
    }
    out += table_line(table.rows[r], widths, table.pads_last);
    out += eol;
    // The header and the session row are each followed by a dash line.
    if (r < 2) {
      out.append(total, '-');
      out += eol;
    }
  }
}

}  // namespace mixlore::testing
