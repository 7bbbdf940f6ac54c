// The comparison key: the form in which two titles are compared to decide
// whether they name one track.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace mixlore::text {

// Words that say nothing about which track a title names.
inline constexpr std::array<std::string_view, 12> NORMALIZATION_JUNK_WORDS = {
    "ft",      "feat",     "official", "video", "remix", "edit",
    "bootleg", "extended", "radio",    "mix",   "club",  "original"};

// The first steps of the key, shared with the live import's keywords:
// transliterated to lower-case ASCII, junk words removed where they stand as
// whole words, bracketed parts removed (brackets do not nest), and every
// character but a-z, 0-9, white space and "-" dropped. White space is left
// as it stands.
std::string reduce_for_comparison(std::string_view title);

// Removes each opening bracket ("(", "[" or "{") together with the shortest
// text up to its own kind of closing bracket on the same line; brackets do
// not nest, and an opening bracket with no closing one stays. Linear time.
std::string remove_bracketed(std::string_view s);

// The comparison key: reduce_for_comparison with runs of white space made
// one space and the ends trimmed. Only a-z, 0-9, "-" and single spaces.
std::string normalize_for_comparison(std::string_view title);

}  // namespace mixlore::text
