#include "ai/request_language.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "test_support.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace mixlore::ai {
namespace {

TEST(CapitalizeTest, FirstCodePointInTitleCaseAndTheRestInLowerCase) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"Abc Def (Ghi)", "Abc def (ghi)"},
      {"en-US", "En-us"},
      {"ÉCOLE", "École"},
      {"german", "German"},
      {"", ""},
      {"(abc)", "(abc)"},       // Only the very first code point is raised.
      {"ǆUNGLA", "ǅungla"},     // Title case, not upper case ("Ǆ").
      {"ßTRASSE", "Sstrasse"},  // Full mappings: one code point can become two.
      {"ΟΔΟΣ", "Οδος"},         // Final sigma where a word ends.
  };
  for (const Case& c : cases) EXPECT_EQ(capitalize(c.in), c.out) << c.in;
}

TEST(LanguageFromLocaleNameTest, LooksUpTheLanguagePartInTheAliasTable) {
  struct Case {
    std::optional<std::string_view> locale_name;
    std::string_view language;
  };
  const Case cases[] = {
      // No language: the C locale in all its spellings, or no name at all.
      {std::nullopt, "English"},
      {"", "English"},
      {"C", "English"},
      {"POSIX", "English"},
      {"C.UTF-8", "English"},
      {"C.utf8", "English"},
      {".UTF-8", "English"},
      // Names in the table, whatever their encoding, modifier or case.
      {"de_DE.UTF-8", "De-de"},
      {"fr_FR", "Fr-fr"},
      {"de", "De-de"},
      {"DE_de@euro", "De-de"},
      {"en_GB.ISO-8859-15", "En-gb"},
      {"pt_BR.utf8", "Pt-br"},
      {"sr_RS@latin", "Sr-rs"},
      {"ja", "Ja-jp"},
      {"zh", "Zh-cn"},
      // Names the table does not know stand for American English.
      {"xx_YY.UTF-8", "En-us"},
      {"tlh", "En-us"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(language_from_locale_name(c.locale_name), c.language)
        << c.locale_name.value_or("(none)");
  }
}

#if defined(_WIN32)
// The C runtime names its locales after the English names of their language
// and country, in the ANSI code page, or (the Universal C runtime, when
// asked so) in BCP 47 form.
TEST(LanguageFromLocaleNameTest, WindowsNamesStandForTheirSystemLocale) {
  struct Case {
    std::string_view locale_name;
    std::string_view language;
  };
  const Case cases[] = {
      {"English_United States.1252", "En-us"},
      {"German_Germany.1252", "De-de"},
      {"german_germany", "De-de"},
      {"French_Canada.1252", "Fr-ca"},
      {"Russian_Russia.1251", "Ru-ru"},
      {"Portuguese_Brazil.1252", "Pt-br"},
      {"Japanese_Japan.932", "Ja-jp"},
      {"de-DE", "De-de"},
      {"pt-BR.UTF-8", "Pt-br"},
      // No such locale, or a pair that is none: the default.
      {"Klingon_Qo'noS.1252", "En-us"},
      {"German_Japan.1252", "En-us"},
      {"English_", "En-us"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(language_from_locale_name(c.locale_name), c.language) << c.locale_name;
  }
}

TEST(KeyboardLayoutLanguageTest, TheLowWordOfTheLayoutNamesTheLanguage) {
  struct Case {
    std::uintptr_t layout;
    std::string_view language;
  };
  const Case cases[] = {
      {0x04090409, "English"},
      {0x04070407, "German"},
      {0x04190419, "Russian"},
      {0x040C040C, "French"},
      // A layout of its own for a German keyboard.
      {0xF0020407, "German"},
      // A language identifier that names no language.
      {0x000000FF, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyboard_layout_language(c.layout), c.language) << std::hex << c.layout;
  }
}
#endif

TEST(ChooseRequestLanguageTest, TheKeyboardsLanguageUnlessItHasNoName) {
  struct Case {
    std::optional<std::string_view> keyboard;
    std::optional<std::string_view> locale_name;
    std::string_view language;
  };
  const Case cases[] = {
      {"German", "fr_FR.UTF-8", "German"},
      {"Chinese (Simplified)", "C", "Chinese (simplified)"},
      {"NORWEGIAN", std::nullopt, "Norwegian"},
      // A layout whose language Windows cannot name, or no layout asked.
      {"", "fr_FR.UTF-8", "Fr-fr"},
      {"", std::nullopt, "English"},
      {std::nullopt, "fr_FR.UTF-8", "Fr-fr"},
      {std::nullopt, "C", "English"},
  };
  test::CapturedDiagnostics diagnostics;
  for (const Case& c : cases) {
    EXPECT_EQ(choose_request_language(c.keyboard, c.locale_name), c.language)
        << c.keyboard.value_or("(none)") << ", " << c.locale_name.value_or("(none)");
  }
  EXPECT_EQ(diagnostics.text(), "");
}

// Sets LC_CTYPE for one test and puts the earlier locale back afterwards.
class RequestLanguageTest : public ::testing::Test {
 protected:
  RequestLanguageTest() : saved_(std::setlocale(LC_CTYPE, nullptr)) {}
  ~RequestLanguageTest() override { std::setlocale(LC_CTYPE, saved_.c_str()); }

  std::string saved_;
};

// The C locale's names on this platform (the Windows C runtime knows no
// "C.UTF-8").
#if defined(_WIN32)
constexpr const char* C_LOCALES[] = {"C"};
#else
constexpr const char* C_LOCALES[] = {"C", "C.UTF-8"};
#endif

// A German locale as this platform names it, set for LC_CTYPE; false when
// there is none.
bool set_german_locale() {
  for (const char* name : {"de_DE.UTF-8", "German_Germany.1252"}) {
    if (std::setlocale(LC_CTYPE, name)) return true;
  }
  return false;
}

TEST_F(RequestLanguageTest, TheCLocaleGivesEnglish) {
  for (const char* name : C_LOCALES) {
    ASSERT_NE(std::setlocale(LC_CTYPE, name), nullptr) << name;
    EXPECT_EQ(detect_request_language(false), "English") << name;
  }
}

TEST_F(RequestLanguageTest, ReadsTheCurrentLocale) {
  if (!set_german_locale()) GTEST_SKIP() << "no German locale is installed";
  EXPECT_EQ(detect_request_language(false), "De-de") << std::setlocale(LC_CTYPE, nullptr);
}

#if defined(_WIN32)
// The names the C runtime itself gives its locales, whatever form and code
// page they take, lead back to those locales.
TEST_F(RequestLanguageTest, EachLocaleOfTheCRuntimeGivesItsLanguage) {
  struct Case {
    const char* asked;  // as setlocale() takes it
    std::string_view language;
  };
  const Case cases[] = {
      {"German", "De-de"},
      {"French_Canada", "Fr-ca"},
      {"Portuguese_Brazil", "Pt-br"},
      {"Russian", "Ru-ru"},
      {"Japanese", "Ja-jp"},
      {"Norwegian", "Nb-no"},
      {"English_United Kingdom", "En-gb"},
  };
  for (const Case& c : cases) {
    const char* name = std::setlocale(LC_CTYPE, c.asked);
    ASSERT_NE(name, nullptr) << c.asked;
    EXPECT_EQ(detect_request_language(false), c.language) << c.asked << " is named " << name;
  }
}

// Under wine the foreground window is wine's desktop, with the American
// English layout; the locale is then not asked.
TEST_F(RequestLanguageTest, KeyboardLayoutOfTheForegroundWindow) {
  const HKL layout = GetKeyboardLayout(GetWindowThreadProcessId(GetForegroundWindow(), nullptr));
  if (LOWORD(reinterpret_cast<std::uintptr_t>(layout)) != 0x0409) {
    GTEST_SKIP() << "The foreground window's keyboard layout is not American English";
  }
  if (!set_german_locale()) GTEST_SKIP() << "no German locale is installed";
  test::CapturedDiagnostics diagnostics;
  EXPECT_EQ(detect_request_language(true), "English");
  EXPECT_EQ(detect_request_language(false), "De-de");
  EXPECT_EQ(diagnostics.text(), "");
}
#endif

#if !defined(_WIN32)
TEST_F(RequestLanguageTest, KeyboardDetectionIsIgnoredOutsideWindows) {
  for (const char* name : C_LOCALES) {
    ASSERT_NE(std::setlocale(LC_CTYPE, name), nullptr) << name;
    EXPECT_EQ(detect_request_language(true), detect_request_language(false)) << name;
  }
}
#endif

}  // namespace
}  // namespace mixlore::ai
