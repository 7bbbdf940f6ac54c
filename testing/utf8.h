// Measuring and converting the generator's text. Every text here is valid
// UTF-8 by construction; nothing is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mixlore::testing {

inline bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The number of code points.
std::size_t code_point_length(std::string_view utf8);

// The number of UTF-16 code units: two for a code point beyond U+FFFF.
std::size_t utf16_length(std::string_view utf8);

enum class ByteOrder { little_endian, big_endian };

// Appends one UTF-16 code unit in two bytes.
void append_utf16_unit(std::string& out, std::uint32_t unit, ByteOrder order);

// Appends `utf8` as UTF-16 (surrogate pairs beyond U+FFFF), without a
// byte-order mark or a terminator.
void append_utf16(std::string& out, std::string_view utf8, ByteOrder order);

}  // namespace mixlore::testing
