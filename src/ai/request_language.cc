#include "ai/request_language.h"

#include <unicode/locid.h>
#include <unicode/stringoptions.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <exception>

#include "text/text.h"
#include "text/windows_text.h"
#include "util/diagnostics.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#endif

namespace mixlore::ai {
namespace {

struct LocaleAlias {
  std::string_view name;    // Lower case, without encoding.
  std::string_view locale;  // The full locale it stands for.
};

// Locale names and the full locales they stand for, in the manner of X11's
// locale.alias: a language alone stands for its main territory. Sorted by
// name.
constexpr std::array<LocaleAlias, 119> LOCALE_ALIASES = {{
    {"af", "af_ZA.ISO8859-1"},     {"af_za", "af_ZA.ISO8859-1"},  {"am", "am_ET.UTF-8"},
    {"ar", "ar_AA.ISO8859-6"},     {"ar_ae", "ar_AE.ISO8859-6"},  {"ar_eg", "ar_EG.ISO8859-6"},
    {"ar_sa", "ar_SA.ISO8859-6"},  {"az", "az_AZ.ISO8859-9E"},    {"be", "be_BY.CP1251"},
    {"bg", "bg_BG.CP1251"},        {"bg_bg", "bg_BG.CP1251"},     {"bn_in", "bn_IN.UTF-8"},
    {"ca", "ca_ES.ISO8859-1"},     {"ca_es", "ca_ES.ISO8859-1"},  {"cs", "cs_CZ.ISO8859-2"},
    {"cs_cz", "cs_CZ.ISO8859-2"},  {"cy", "cy_GB.ISO8859-1"},     {"da", "da_DK.ISO8859-1"},
    {"da_dk", "da_DK.ISO8859-1"},  {"de", "de_DE.ISO8859-1"},     {"de_at", "de_AT.ISO8859-1"},
    {"de_ch", "de_CH.ISO8859-1"},  {"de_de", "de_DE.ISO8859-1"},  {"el", "el_GR.ISO8859-7"},
    {"el_gr", "el_GR.ISO8859-7"},  {"en", "en_US.ISO8859-1"},     {"en_au", "en_AU.ISO8859-1"},
    {"en_ca", "en_CA.ISO8859-1"},  {"en_gb", "en_GB.ISO8859-1"},  {"en_ie", "en_IE.ISO8859-1"},
    {"en_in", "en_IN.ISO8859-1"},  {"en_nz", "en_NZ.ISO8859-1"},  {"en_us", "en_US.ISO8859-1"},
    {"en_za", "en_ZA.ISO8859-1"},  {"eo", "eo_XX.ISO8859-3"},     {"es", "es_ES.ISO8859-1"},
    {"es_ar", "es_AR.ISO8859-1"},  {"es_cl", "es_CL.ISO8859-1"},  {"es_co", "es_CO.ISO8859-1"},
    {"es_es", "es_ES.ISO8859-1"},  {"es_mx", "es_MX.ISO8859-1"},  {"es_us", "es_US.ISO8859-1"},
    {"et", "et_EE.ISO8859-15"},    {"et_ee", "et_EE.ISO8859-15"}, {"eu", "eu_ES.ISO8859-1"},
    {"fa", "fa_IR.UTF-8"},         {"fi", "fi_FI.ISO8859-15"},    {"fi_fi", "fi_FI.ISO8859-15"},
    {"fr", "fr_FR.ISO8859-1"},     {"fr_be", "fr_BE.ISO8859-1"},  {"fr_ca", "fr_CA.ISO8859-1"},
    {"fr_ch", "fr_CH.ISO8859-1"},  {"fr_fr", "fr_FR.ISO8859-1"},  {"ga", "ga_IE.ISO8859-1"},
    {"gl", "gl_ES.ISO8859-1"},     {"he", "he_IL.ISO8859-8"},     {"he_il", "he_IL.ISO8859-8"},
    {"hi", "hi_IN.ISCII-DEV"},     {"hi_in", "hi_IN.ISCII-DEV"},  {"hr", "hr_HR.ISO8859-2"},
    {"hr_hr", "hr_HR.ISO8859-2"},  {"hu", "hu_HU.ISO8859-2"},     {"hu_hu", "hu_HU.ISO8859-2"},
    {"id", "id_ID.ISO8859-1"},     {"id_id", "id_ID.ISO8859-1"},  {"is", "is_IS.ISO8859-1"},
    {"it", "it_IT.ISO8859-1"},     {"it_ch", "it_CH.ISO8859-1"},  {"it_it", "it_IT.ISO8859-1"},
    {"ja", "ja_JP.eucJP"},         {"ja_jp", "ja_JP.eucJP"},      {"kk", "kk_KZ.RK1048"},
    {"ko", "ko_KR.eucKR"},         {"ko_kr", "ko_KR.eucKR"},      {"lt", "lt_LT.ISO8859-13"},
    {"lt_lt", "lt_LT.ISO8859-13"}, {"lv", "lv_LV.ISO8859-13"},    {"lv_lv", "lv_LV.ISO8859-13"},
    {"ms", "ms_MY.ISO8859-1"},     {"nb", "nb_NO.ISO8859-1"},     {"nb_no", "nb_NO.ISO8859-1"},
    {"nl", "nl_NL.ISO8859-1"},     {"nl_be", "nl_BE.ISO8859-1"},  {"nl_nl", "nl_NL.ISO8859-1"},
    {"nn", "nn_NO.ISO8859-1"},     {"no", "no_NO.ISO8859-1"},     {"no_no", "no_NO.ISO8859-1"},
    {"pl", "pl_PL.ISO8859-2"},     {"pl_pl", "pl_PL.ISO8859-2"},  {"pt", "pt_PT.ISO8859-1"},
    {"pt_br", "pt_BR.ISO8859-1"},  {"pt_pt", "pt_PT.ISO8859-1"},  {"ro", "ro_RO.ISO8859-2"},
    {"ro_ro", "ro_RO.ISO8859-2"},  {"ru", "ru_RU.UTF-8"},         {"ru_ru", "ru_RU.UTF-8"},
    {"sk", "sk_SK.ISO8859-2"},     {"sk_sk", "sk_SK.ISO8859-2"},  {"sl", "sl_SI.ISO8859-2"},
    {"sl_si", "sl_SI.ISO8859-2"},  {"sq", "sq_AL.ISO8859-2"},     {"sr", "sr_RS.UTF-8"},
    {"sr_rs", "sr_RS.UTF-8"},      {"sv", "sv_SE.ISO8859-1"},     {"sv_fi", "sv_FI.ISO8859-1"},
    {"sv_se", "sv_SE.ISO8859-1"},  {"th", "th_TH.ISO8859-11"},    {"th_th", "th_TH.ISO8859-11"},
    {"tr", "tr_TR.ISO8859-9"},     {"tr_tr", "tr_TR.ISO8859-9"},  {"uk", "uk_UA.KOI8-U"},
    {"uk_ua", "uk_UA.KOI8-U"},     {"ur", "ur_IN.UTF-8"},         {"vi", "vi_VN.TCVN"},
    {"vi_vn", "vi_VN.TCVN"},       {"zh", "zh_CN.eucCN"},         {"zh_cn", "zh_CN.gb2312"},
    {"zh_hk", "zh_HK.big5hkscs"},  {"zh_tw", "zh_TW.big5"},
}};
static_assert(std::ranges::is_sorted(LOCALE_ALIASES, {}, &LocaleAlias::name));

// The locale taken for names the table does not know.
constexpr std::string_view DEFAULT_LOCALE = "en_US.UTF-8";

std::string_view find_locale(std::string_view lower_name) {
  auto it = std::ranges::lower_bound(LOCALE_ALIASES, lower_name, {}, &LocaleAlias::name);
  return it != LOCALE_ALIASES.end() && it->name == lower_name ? it->locale : DEFAULT_LOCALE;
}

// The name without encoding and modifier ("de_DE" for "de_DE.UTF-8@euro");
// empty for the C locale.
std::string_view language_part(std::string_view locale_name) {
  std::string_view part = locale_name.substr(0, locale_name.find_first_of(".@"));
  return part == "C" || part == "POSIX" ? std::string_view() : part;
}

#if defined(_WIN32)
std::string to_utf8(std::wstring_view s) {
  std::optional<std::string> utf8 = text::wide_to_utf8(s);
  if (!utf8) throw std::runtime_error("the language name cannot be converted to UTF-8");
  return std::move(*utf8);
}

std::wstring locale_info(const wchar_t* locale, LCTYPE type) {
  std::array<wchar_t, 128> buffer{};
  const int length = GetLocaleInfoEx(locale, type, buffer.data(), static_cast<int>(buffer.size()));
  return length > 1 ? std::wstring(buffer.data(), static_cast<std::size_t>(length - 1))
                    : std::wstring();
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// A search among the system's locales for the one the C runtime names
// "Language_Country".
struct CrtLocaleSearch {
  std::wstring language, country;
  std::wstring codes;  // "de_DE" once found
};

BOOL CALLBACK match_crt_locale(LPWSTR name, DWORD, LPARAM data) {
  auto& search = *reinterpret_cast<CrtLocaleSearch*>(data);
  if (!name || !*name) return TRUE;  // the invariant locale
  if (!same_name(locale_info(name, LOCALE_SENGLISHLANGUAGENAME), search.language) ||
      !same_name(locale_info(name, LOCALE_SENGLISHCOUNTRYNAME), search.country)) {
    return TRUE;
  }
  search.codes =
      locale_info(name, LOCALE_SISO639LANGNAME) + L"_" + locale_info(name, LOCALE_SISO3166CTRYNAME);
  return FALSE;
}

// The codes ("de_DE") of the system locale that the C runtime names
// `name` ("German_Germany"), or nothing when there is none.
std::optional<std::string> codes_of_crt_locale(std::string_view name) {
  // The C runtime names its locales in the ANSI code page.
  const std::wstring wide =
      text::ansi_to_wide(name, text::IllFormed::refuse).value_or(std::wstring());
  const std::size_t separator = wide.find(L'_');
  if (separator == std::wstring::npos) return std::nullopt;
  CrtLocaleSearch search{wide.substr(0, separator), wide.substr(separator + 1), {}};
  if (search.language.empty() || search.country.empty()) return std::nullopt;
  EnumSystemLocalesEx(match_crt_locale, LOCALE_SPECIFICDATA, reinterpret_cast<LPARAM>(&search),
                      nullptr);
  if (search.codes.empty()) return std::nullopt;
  return to_utf8(search.codes);
}

// The key under which the table is searched for a C runtime locale name.
std::string alias_key(std::string_view part) {
  std::string key = text::ascii_lower(part);
  if (std::ranges::binary_search(LOCALE_ALIASES, key, {}, &LocaleAlias::name)) return key;
  if (std::optional<std::string> codes = codes_of_crt_locale(part)) {
    return text::ascii_lower(*codes);
  }
  std::ranges::replace(key, '-', '_');
  return key;
}
#else
std::string alias_key(std::string_view part) { return text::ascii_lower(part); }
#endif

}  // namespace

std::string capitalize(std::string_view s) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toTitle(nullptr, icu::Locale::getRoot(),
            U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT);
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string language_from_locale_name(std::optional<std::string_view> locale_name) {
  try {
    std::string_view part = locale_name ? language_part(*locale_name) : std::string_view();
    if (part.empty()) return "English";
    std::string_view locale = find_locale(alias_key(part));
    std::string name(locale.substr(0, locale.find('.')));
    std::ranges::replace(name, '_', '-');
    return capitalize(name);
  } catch (const std::exception&) {
    return "English";
  }
}

#if defined(_WIN32)
std::string keyboard_layout_language(std::uintptr_t layout) {
  const auto language = static_cast<LANGID>(layout & 0xFFFF);
  const LCID locale = MAKELCID(language, SORT_DEFAULT);
  std::array<wchar_t, 256> buffer{};
  GetLocaleInfoW(locale, LOCALE_SENGLANGUAGE, buffer.data(), static_cast<int>(buffer.size()));
  auto end = std::find(buffer.begin(), buffer.end(), L'\0');
  return to_utf8(std::wstring_view(buffer.data(), static_cast<std::size_t>(end - buffer.begin())));
}
#endif

std::string choose_request_language(std::optional<std::string_view> keyboard_language,
                                    std::optional<std::string_view> locale_name) {
  if (keyboard_language && !keyboard_language->empty()) return capitalize(*keyboard_language);
  return language_from_locale_name(locale_name);
}

std::string detect_request_language([[maybe_unused]] bool keyboard_detection_enabled) {
  std::optional<std::string> keyboard_language;
#if defined(_WIN32)
  if (keyboard_detection_enabled) {
    try {
      // The layout of the thread that owns the foreground window: the
      // language the DJ types in, whichever program has the focus.
      HWND window = GetForegroundWindow();
      DWORD thread = GetWindowThreadProcessId(window, nullptr);
      HKL layout = GetKeyboardLayout(thread);
      keyboard_language = keyboard_layout_language(reinterpret_cast<std::uintptr_t>(layout));
    } catch (const std::exception& e) {
      diagnostic(std::string("Error detecting keyboard language: ") + e.what());
    }
  }
#endif
  const char* locale_name = std::setlocale(LC_CTYPE, nullptr);
  return choose_request_language(
      keyboard_language, locale_name ? std::optional<std::string_view>(locale_name) : std::nullopt);
}

}  // namespace mixlore::ai
