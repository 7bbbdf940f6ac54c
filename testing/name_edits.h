// Small edits on the UTF-8 names the generator writes: finding the single
// spaces between words and replacing a piece. Spelling variants, whitespace
// noise and Serato's wrapped names are built from these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mixlore::testing {

// The byte positions of single spaces (U+0020) whose neighbours on both
// sides are neither a space nor a tab, in order.
std::vector<std::size_t> single_spaces(std::string_view s);

// Replaces the first occurrence of `from` in `s` by `to`; false, and `s`
// unchanged, when there is none.
bool replace_first(std::string& s, std::string_view from, std::string_view to);

}  // namespace mixlore::testing
