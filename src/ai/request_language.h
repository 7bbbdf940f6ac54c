// The language named in an AI request: the language of the keyboard layout
// in use (Windows only, when the DJ asked for it), else the one of the
// process's locale, else English.
#pragma once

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
std::string get_request_language(bool keyboard_detection_enabled);

// The language for a locale name as setlocale() reports it
// ("de_DE.UTF-8", "fr_FR@euro"). The part before any '.' or '@' is looked up
// in the program's table of locale aliases ("de_de", "de" -> "de_DE..."),
// falling back to "en_US"; the result is that entry's language and territory
// with '-' for '_', capitalised ("De-de"). No name, an empty one, "C" and
// "POSIX" (with any encoding) give "English".
std::string language_from_locale_name(std::optional<std::string_view> locale_name);

// The first code point in title case and every other one in lower case, by
// Unicode's full default mappings: "ÉCOLE" -> "École", "en-US" -> "En-us".
// Takes valid UTF-8.
std::string capitalize(std::string_view s);

}  // namespace mixlore::ai
