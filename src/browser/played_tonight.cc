#include "browser/played_tonight.h"

#include "text/text.h"

namespace mixlore::browser {

void PlayedTonight::mark(std::string_view title) { titles_.emplace(title); }

bool PlayedTonight::toggle(std::string_view title) {
  auto at = titles_.find(title);
  if (at != titles_.end()) {
    titles_.erase(at);
    return false;
  }
  titles_.emplace(title);
  return true;
}

bool PlayedTonight::contains(std::string_view title) const { return titles_.contains(title); }

PlayedTonight played_from_lines(std::string_view lines) {
  constexpr std::string_view BOM = "\xEF\xBB\xBF";
  if (lines.starts_with(BOM)) lines.remove_prefix(BOM.size());
  PlayedTonight played;
  while (!lines.empty()) {
    std::size_t end = lines.find('\n');
    std::string_view title = text::trim(lines.substr(0, end));
    if (!title.empty()) played.mark(title);
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
  }
  return played;
}

}  // namespace mixlore::browser
