#include "text/comparison_key.h"

#include <algorithm>
#include <array>

#include "text/text.h"

namespace mixlore::text {
namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Removes every occurrence of `word` that no word character touches.
std::string remove_whole_word(const std::string& s, std::string_view word) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t at = s.find(word, i);
    if (at == std::string::npos) break;
    std::size_t end = at + word.size();
    bool whole =
        (at == 0 || !is_word_char(s[at - 1])) && (end == s.size() || !is_word_char(s[end]));
    if (whole) {
      out.append(s, i, at - i);
      i = end;
    } else {
      out.append(s, i, at + 1 - i);
      i = at + 1;
    }
  }
  out.append(s, i, std::string::npos);
  return out;
}

char closing_bracket(char open) {
  switch (open) {
    case '[':
      return ']';
    case '(':
      return ')';
    case '{':
      return '}';
    default:
      return 0;
  }
}

}  // namespace

// For each kind of bracket, where its next closing bracket or line feed
// stands: found once and kept while the scan is before it, so that a run of
// unmatched opening brackets does not rescan the rest of the text each time.
std::string remove_bracketed(std::string_view s) {
  static constexpr std::string_view OPEN_BRACKETS = "([{";
  std::array<std::size_t, 3> stop{};  // for "(", "[", "{"; valid while > i
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::size_t kind = OPEN_BRACKETS.find(s[i]);
    if (kind != std::string_view::npos) {
      if (stop[kind] <= i) {
        const char stops[] = {closing_bracket(s[i]), '\n', '\0'};
        stop[kind] = std::min(s.find_first_of(stops, i + 1), s.size());
      }
      if (stop[kind] < s.size() && s[stop[kind]] != '\n') {
        i = stop[kind];
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::string reduce_for_comparison(std::string_view title) {
  std::string s = transliterate_to_ascii(title);
  for (char& c : s) c = ascii_lower(c);
  for (std::string_view word : NORMALIZATION_JUNK_WORDS) {
    if (s.find(word) != std::string::npos) s = remove_whole_word(s, word);
  }
  s = remove_bracketed(s);
  std::string kept;
  kept.reserve(s.size());
  for (char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || is_ascii_white_space(c)) {
      kept.push_back(c);
    }
  }
  return kept;
}

// The reduced title is ASCII: its only white space is ASCII white space.
std::string normalize_for_comparison(std::string_view title) {
  return collapse_white_space(reduce_for_comparison(title));
}

}  // namespace mixlore::text
