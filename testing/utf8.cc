#include "utf8.h"

namespace mixlore::testing {
namespace {

// Decodes the code point that starts at byte `i` and moves `i` past it.
std::uint32_t next_code_point(std::string_view utf8, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(utf8[i]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  std::uint32_t cp = length == 1   ? lead
                     : length == 2 ? lead & 0x1Fu
                     : length == 3 ? lead & 0x0Fu
                                   : lead & 0x07u;
  for (std::size_t k = 1; k < length; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
  }
  i += length;
  return cp;
}

}  // namespace

std::size_t code_point_length(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += is_continuation_byte(c) ? 0 : 1;
  return n;
}

std::size_t utf16_length(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) {
    if (!is_continuation_byte(c)) n += static_cast<unsigned char>(c) >= 0xF0 ? 2 : 1;
  }
  return n;
}

void append_utf16_unit(std::string& out, std::uint32_t unit, ByteOrder order) {
  const char low = static_cast<char>(unit & 0xFF);
  const char high = static_cast<char>(unit >> 8);
  const bool little = order == ByteOrder::little_endian;
  out += little ? low : high;
  out += little ? high : low;
}

void append_utf16(std::string& out, std::string_view utf8, ByteOrder order) {
  out.reserve(out.size() + utf8.size() * 2);
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t cp = next_code_point(utf8, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      append_utf16_unit(out, 0xD800 + (cp >> 10), order);
      append_utf16_unit(out, 0xDC00 + (cp & 0x3FF), order);
    } else {
      append_utf16_unit(out, cp, order);
    }
  }
}

}  // namespace mixlore::testing
