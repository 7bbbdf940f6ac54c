// How an export's text becomes its bytes: the text is built as UTF-8 with
// the file's line breaks, then encoded.
#pragma once

#include <string>
#include <string_view>

#include "history_generator.h"

namespace mixlore::testing {

// The line break of `ending`: "\r\n", "\n" or "\r".
std::string_view line_break(LineEnding ending);

// The bytes of UTF-8 `text` in `encoding`: as it is, after a UTF-8
// byte-order mark, or as UTF-16 of either byte order after its mark.
std::string encode_text(std::string_view text, TextEncoding encoding);

}  // namespace mixlore::testing
