#include "live/keywords.h"

#include <vector>

#include "text/comparison_key.h"
#include "text/text.h"

namespace mixlore::live {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool all_digits(std::string_view word) {
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether a drive path starts at `i`: a letter and a colon, then a
// backslash, or a single forward slash after a non-letter; then at least one
// character of the same line.
bool drive_path_at(std::string_view line, std::size_t i) {
  if (i + 3 >= line.size() || !is_ascii_letter(line[i]) || line[i + 1] != ':') return false;
  char rest = line[i + 3];
  if (rest == '\n') return false;
  if (line[i + 2] == '\\') return true;
  return line[i + 2] == '/' && rest != '/' && (i == 0 || !is_ascii_letter(line[i - 1]));
}

}  // namespace

std::string extract_keywords(std::string_view title) {
  std::string reduced = text::reduce_for_comparison(title);
  std::vector<std::string_view> words;
  std::string_view rest = reduced;
  for (std::size_t i = 0; i < rest.size();) {
    if (!is_word_char(rest[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < rest.size() && is_word_char(rest[end])) ++end;
    words.push_back(rest.substr(i, end - i));
    i = end;
  }
  auto pick = [&](std::size_t min_length) {
    std::string out;
    int taken = 0;
    for (std::string_view w : words) {
      if (taken == 2) break;
      if (w.size() < min_length || all_digits(w)) continue;
      if (taken++ > 0) out.push_back(' ');
      out.append(w);
    }
    return out;
  };
  std::string keywords = pick(3);
  return keywords.empty() ? pick(2) : keywords;
}

std::optional<std::string_view> find_track_path(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!drive_path_at(line, i)) continue;
    std::size_t end = line.find('\n', i);
    return text::trim(line.substr(i, end == std::string_view::npos ? end : end - i));
  }
  return std::nullopt;
}

std::string_view title_from_path(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  std::size_t slash = path.find_last_of("\\/");
  std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = component.rfind('.');
  if (dot != std::string_view::npos && dot != 0 && dot + 1 != component.size()) {
    component = component.substr(0, dot);
  }
  return component;
}

std::string keywords_for_log_line(std::string_view line) {
  if (line.find(LOADED_TRACK_PHRASE) == std::string_view::npos) return {};
  std::optional<std::string_view> path = find_track_path(line);
  if (!path) return {};
  return extract_keywords(title_from_path(*path));
}

}  // namespace mixlore::live
