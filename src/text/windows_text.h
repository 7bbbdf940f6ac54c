// Text in the forms that Windows' own functions take and give: UTF-16 for
// the wide (W) functions, and the ANSI code page, in which the C runtime
// names its locales and older programs write their text files. Only in
// Windows builds.
#pragma once

#if defined(_WIN32)

#include <optional>
#include <string>
#include <string_view>

namespace mixlore::text {

// What a conversion does with input that is not well-formed in its encoding.
enum class IllFormed {
  replace,  // the system's replacement (U+FFFD for UTF-8, for the ANSI code
            // page its own best fit)
  refuse,   // the conversion fails
};

// UTF-8 as UTF-16. Nothing when the conversion fails (with `refuse`: an
// ill-formed sequence). An empty text converts to an empty one.
std::optional<std::wstring> utf8_to_wide(std::string_view utf8,
                                         IllFormed ill_formed = IllFormed::replace);

// Text in the ANSI code page as UTF-16, as utf8_to_wide.
std::optional<std::wstring> ansi_to_wide(std::string_view ansi,
                                         IllFormed ill_formed = IllFormed::replace);

// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD. Nothing when the
// conversion fails.
std::optional<std::string> wide_to_utf8(std::wstring_view wide);

}  // namespace mixlore::text

#endif
