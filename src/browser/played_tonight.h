// The tracks played tonight: what the live import took up and what the DJ
// marked by hand. Kept in memory only; every start of the program begins
// with none.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mixlore::browser {

class PlayedTonight {
 public:
  // Counts `title` as played (again: no change).
  void mark(std::string_view title);
  // Marks `title`, or unmarks it when it is marked; tells whether it is
  // marked now.
  bool toggle(std::string_view title);
  bool contains(std::string_view title) const;
  bool empty() const { return titles_.empty(); }

 private:
  std::set<std::string, std::less<>> titles_;
};

// The titles of a list of played titles, one a line: each line trimmed, a
// carriage return before the line break and a leading byte-order mark
// dropped, empty lines skipped.
PlayedTonight played_from_lines(std::string_view lines);

}  // namespace mixlore::browser
