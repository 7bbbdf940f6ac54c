// ASCII letters, byte by byte: bytes outside ASCII are never letters and
// keep their case. The generator's spelling changes (letter case, typos)
// touch ASCII only. The generator keeps these few lines of its own rather
// than the core's text helpers: the data it writes checks the readers, so it
// shares no text handling with them.
#pragma once

#include <algorithm>
#include <string_view>

namespace mixlore::testing {

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace mixlore::testing
