#include "name_edits.h"

namespace mixlore::testing {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::size_t> single_spaces(std::string_view s) {
  std::vector<std::size_t> out;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] == ' ' && !is_blank(s[i - 1]) && !is_blank(s[i + 1])) out.push_back(i);
  }
  return out;
}

bool replace_first(std::string& s, std::string_view from, std::string_view to) {
  const std::size_t at = s.find(from);
  if (at == std::string::npos) return false;
  s.replace(at, from.size(), to);
  return true;
}

}  // namespace mixlore::testing
