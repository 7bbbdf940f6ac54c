// The language named in an AI request: the language of the keyboard layout
// in use (Windows only, when the DJ asked for it), else the one of the
// process's locale, else English.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mixlore::ai {

// The language for the prompt. With `keyboard_detection_enabled` on
// Windows, the English name of the foreground window's keyboard layout
// language ("German"); a failure there writes the diagnostic "Error detecting
// keyboard language: ..." and falls back. Elsewhere the flag is ignored and
// the answer is language_from_locale_name() of the current LC_CTYPE locale.
// Never fails.
std::string detect_request_language(bool keyboard_detection_enabled);

// The choice detect_request_language() makes once it has asked the system:
// `keyboard_language`, the English name of the keyboard layout's language,
// capitalised, when it is given and not empty; else
// language_from_locale_name(locale_name).
std::string choose_request_language(std::optional<std::string_view> keyboard_language,
                                    std::optional<std::string_view> locale_name);

// The language for a locale name as setlocale() reports it
// ("de_DE.UTF-8", "fr_FR@euro"). The part before any '.' or '@' is looked up
// in the program's table of locale aliases ("de_de", "de" -> "de_DE..."),
// falling back to "en_US"; the result is that entry's language and territory
// with '-' for '_', capitalised ("De-de"). No name, an empty one, "C" and
// "POSIX" (with any encoding) give "English".
//
// On Windows the name comes from the C runtime, whose names differ: a name
// of the form Language_Country with English names ("German_Germany.1252",
// in the ANSI code page) stands for the system's locale of that language and
// country, looked up by its codes ("de_de"); a name in BCP 47 form ("de-DE")
// is looked up with '_' for '-'. A name that no system locale matches is
// looked up as it is.
std::string language_from_locale_name(std::optional<std::string_view> locale_name);

#if defined(_WIN32)
// The English name of the language of the keyboard layout `layout` (an HKL,
// whose low 16 bits are its language identifier) as Windows gives it
// ("German"), or "" when Windows names none. Throws std::runtime_error when
// the name cannot be converted to UTF-8.
std::string keyboard_layout_language(std::uintptr_t layout);
#endif

// The first code point in title case and every other one in lower case, by
// Unicode's full default mappings: "ÉCOLE" -> "École", "en-US" -> "En-us".
// Takes valid UTF-8.
std::string capitalize(std::string_view s);

}  // namespace mixlore::ai
