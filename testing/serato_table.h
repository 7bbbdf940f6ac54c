// The fixed-width table of Serato's text export.
//
// Rows are written in order: the header, a line of dashes, the session row,
// another line of dashes, then one row per play. Every column is as wide as
// its longest value plus five, counted in UTF-16 code units as Serato
// counts them, and the dash lines are as long as all columns together. A
// table may cap its name column (the first): a play's name too long for it
// is cut at single spaces into pieces that fit, the first piece on a line
// of its own, each further piece on a line that starts with one space, and
// the other columns follow the last piece. The pieces joined with one space
// give the name back (a word too long for the cap stays whole).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mixlore::testing {

struct SeratoTable {
  // The header, the session row and the plays; every row as long as the
  // header.
  std::vector<std::vector<std::string>> rows;
  std::size_t name_cap = 0;  // width of the name column, 0 for no cap
  bool pads_last = false;    // the last column is padded like the others
};

// Appends `table` with `eol` after every line.
void write_serato_table(std::string& out, SeratoTable table, std::string_view eol);

}  // namespace mixlore::testing
