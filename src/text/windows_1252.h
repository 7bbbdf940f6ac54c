// Text in Windows' Western code page (windows-1252), as older Windows
// programs write it.
#pragma once

#include <string>
#include <string_view>

namespace mixlore::text {

// The UTF-8 form of windows-1252 bytes. Every byte decodes: the five bytes
// that the code page leaves undefined (81, 8D, 8F, 90, 9D) become the
// C1 control characters of the same values, as Windows itself decodes them.
std::string decode_windows_1252(std::string_view bytes);

}  // namespace mixlore::text
