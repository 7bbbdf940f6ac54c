#include "ai/request_language.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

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

// Sets LC_CTYPE for one test and puts the earlier locale back afterwards.
class RequestLanguageTest : public testing::Test {
 protected:
  RequestLanguageTest() : saved_(std::setlocale(LC_CTYPE, nullptr)) {}
  ~RequestLanguageTest() override { std::setlocale(LC_CTYPE, saved_.c_str()); }

  std::string saved_;
};

TEST_F(RequestLanguageTest, TheCLocaleGivesEnglish) {
  for (const char* name : {"C", "C.UTF-8"}) {
    ASSERT_NE(std::setlocale(LC_CTYPE, name), nullptr) << name;
    EXPECT_EQ(get_request_language(false), "English") << name;
  }
}

TEST_F(RequestLanguageTest, ReadsTheCurrentLocale) {
  if (!std::setlocale(LC_CTYPE, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  EXPECT_EQ(get_request_language(false), "De-de");
}

#if !defined(_WIN32)
TEST_F(RequestLanguageTest, KeyboardDetectionIsIgnoredOutsideWindows) {
  for (const char* name : {"C", "C.UTF-8"}) {
    ASSERT_NE(std::setlocale(LC_CTYPE, name), nullptr) << name;
    EXPECT_EQ(get_request_language(true), get_request_language(false)) << name;
  }
}
#endif

}  // namespace
}  // namespace mixlore::ai
