// The bytes of one history export through the whole reader: decoding, the
// choice of format, the entries and the cleaning of each title.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "history/export_reader.h"
#include "text/text.h"

namespace {

namespace text = mixlore::text;
using mixlore::fuzz::require;

// Valid UTF-8 written as UTF-16 with a byte-order mark.
std::string utf16_with_bom(std::string_view utf8, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  auto unit = [&](char32_t u) {
    char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out.push_back(little_endian ? low : high);
    out.push_back(little_endian ? high : low);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = text::next_code_point(utf8, i);
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// Whether valid UTF-8 holds a time of day: "dd:dd:dd" in decimal digits of
// any script.
bool has_time_of_day(std::string_view s) {
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < s.size();) cps.push_back(text::next_code_point(s, i));
  auto digits = [&](std::size_t k) {
    return text::is_decimal_digit(cps[k]) && text::is_decimal_digit(cps[k + 1]);
  };
  for (std::size_t k = 0; k + 8 <= cps.size(); ++k) {
    if (digits(k) && cps[k + 2] == U':' && digits(k + 3) && cps[k + 5] == U':' && digits(k + 6))
      return true;
  }
  return false;
}

void check_title(const std::string& title) {
  require(!title.empty(), "a title is not empty");
  require(text::is_valid_utf8(title), "a title is valid UTF-8");
  require(text::collapse_white_space(title) == title,
          "a title has its white space collapsed and trimmed");
  require(!has_time_of_day(title), "a title holds no time of day");
  std::string lower = text::to_lower(title);
  for (std::string_view junk : mixlore::history::JUNK_KEYWORDS) {
    require(lower.find(junk) == std::string::npos, "a title holds no junk phrase");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = mixlore::fuzz::bytes_of(data, size);
  std::vector<std::string> titles = mixlore::history::parse_export_bytes(bytes);
  for (const std::string& title : titles) check_title(title);

  std::optional<std::string> decoded = text::decode_export_bytes(bytes);
  if (!decoded) {
    require(titles.empty(), "an undecodable export gives no titles");
    return 0;
  }
  require(text::is_valid_utf8(*decoded), "an export decodes to valid UTF-8");
  // The same text written as UTF-16 decodes back to itself.
  for (bool little_endian : {true, false}) {
    require(text::decode_export_bytes(utf16_with_bom(*decoded, little_endian)) == decoded,
            "UTF-16 with a byte-order mark decodes to the text it holds");
  }
  return 0;
}
