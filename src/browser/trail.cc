#include "browser/trail.h"

#include "text/text.h"

namespace mixlore::browser {

namespace {

const std::string PREFIX = "Trail: ";
const std::string ELLIPSIS = "\xE2\x80\xA6";  // U+2026
const std::string ARROW = " > ";

}  // namespace

void Trail::start(std::string title) {
  titles_.assign(1, std::move(title));
  at_ = 0;
}

void Trail::follow(std::string title) {
  titles_.resize(at_ + 1);
  titles_.push_back(std::move(title));
  at_ = titles_.size() - 1;
}

bool Trail::back() {
  if (!can_go_back()) return false;
  --at_;
  return true;
}

bool Trail::forward() {
  if (!can_go_forward()) return false;
  ++at_;
  return true;
}

void Trail::clear() {
  titles_.clear();
  at_ = 0;
}

std::span<const std::string> Trail::walked() const {
  if (titles_.empty()) return {};
  return std::span<const std::string>(titles_).first(at_ + 1);
}

std::string trail_line(std::span<const std::string> titles,
                       const std::function<bool(std::string_view)>& fits) {
  if (titles.empty()) return "";
  for (std::size_t first = 0; first < titles.size(); ++first) {
    std::string line = PREFIX + (first > 0 ? ELLIPSIS + ARROW : "");
    for (std::size_t i = first; i < titles.size(); ++i) {
      line += titles[i];
      if (i + 1 < titles.size()) line += ARROW;
    }
    if (fits(line)) return line;
  }
  // The last title alone is too long: its end stays, as far as it fits.
  std::string_view last = titles.back();
  for (std::size_t cut = 0; cut < last.size(); text::next_code_point(last, cut)) {
    std::string line = PREFIX + ELLIPSIS + std::string(last.substr(cut));
    if (fits(line)) return line;
  }
  return PREFIX + ELLIPSIS;
}

}  // namespace mixlore::browser
