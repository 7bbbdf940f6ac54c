#include "text/windows_1252.h"

#include <unicode/unistr.h>

#include <cstdint>

namespace mixlore::text {

std::string decode_windows_1252(std::string_view bytes) {
  // ICU's table for the code page, as its converter alias names it.
  icu::UnicodeString u(bytes.data(), static_cast<int32_t>(bytes.size()), "windows-1252");
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace mixlore::text
