#include "history/comparison_key.h"

#include <gtest/gtest.h>

namespace mixlore::history {
namespace {

struct KeyCase {
  const char* title;
  const char* key;
};

TEST(ComparisonKey, NormalizesTitles) {
  const KeyCase cases[] = {
      {"Artist ft. Guest - Song (Club Mix)", "artist guest - song"},
      {"Track 2.0", "track 20"},
      {"Song (a [b) c]", "song c"},
      {"(a (b) c)", "c"},
      {"Beyoncé - Halo", "beyonce - halo"},
      {"Motörhead - Ace of Spades", "motorhead - ace of spades"},
      {"Кино - Группа крови", "kino - gruppa krovi"},
      {"DJ 🔥 Fire", "dj fire"},
      {"Remixed Mix_Tape", "remixed mixtape"},  // "_" keeps "mix" a part of a word, then goes
      {"feat. Someone", "someone"},
      {"Open (bracket", "open bracket"},
      {"A {curly} B", "a b"},
      {"  Spaced\t\tOut  ", "spaced out"},
      {"(Remix)", ""},
      {"Club Mix", ""},
      {"Original Radio Edit Bootleg Video Official Extended", ""},
      {"MIX it up", "it up"},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(normalize_for_comparison(c.title), c.key) << c.title;
  }
}

TEST(ComparisonKey, ReductionKeepsWhiteSpaceAsItStands) {
  EXPECT_EQ(reduce_for_comparison("A  -\tB (x)"), "a  -\tb ");
  EXPECT_EQ(reduce_for_comparison("feat.X"), "x");
}

TEST(ComparisonKey, KeysHoldOnlyTheirAlphabet) {
  for (const char* title : {"Ελληνικά — Βαγγέλης", "坂本龍一 - Merry Christmas", "عمرو دياب",
                            "½ ™ ©", "Sigur Rós – Hoppípolla", "Tab\x0bVertical\x1c"}) {
    std::string key = normalize_for_comparison(title);
    for (char c : key) {
      EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == ' ')
          << title;
    }
    EXPECT_EQ(key.find("  "), std::string::npos) << title;
    if (!key.empty()) {
      EXPECT_NE(key.front(), ' ');
      EXPECT_NE(key.back(), ' ');
    }
  }
}

}  // namespace
}  // namespace mixlore::history
