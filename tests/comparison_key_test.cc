#include "text/comparison_key.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace mixlore::text {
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

// The removal as it first stood: for every opening bracket, a scan to its
// closing bracket or the end of the line. Quadratic on unmatched brackets,
// and the reference for what the removal must give.
std::string remove_bracketed_by_rescanning(std::string_view s) {
  auto closing = [](char open) -> char {
    return open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : '\0';
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (char close = closing(s[i])) {
      std::size_t j = i + 1;
      while (j < s.size() && s[j] != close && s[j] != '\n') ++j;
      if (j < s.size() && s[j] == close) {
        i = j;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

TEST(RemoveBracketed, GivesWhatRescanningGaveOnRandomBracketStrings) {
  std::mt19937 random(16);
  const std::string_view alphabet = "([{)]}\nab ";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 40);
  for (int round = 0; round < 20000; ++round) {
    std::string s(length(random), ' ');
    for (char& c : s) c = alphabet[pick(random)];
    ASSERT_EQ(remove_bracketed(s), remove_bracketed_by_rescanning(s)) << s;
  }
}

TEST(RemoveBracketed, UnmatchedBracketsStayAndLineFeedsEndABracket) {
  const KeyCase cases[] = {
      {"a(b)c", "ac"},
      {"((b)", ""},  // brackets do not nest: the first one reaches the ")"
      {"(a\nb)", "(a\nb)"},
      {"[a(b]c)", "c)"},
      {"{{{", "{{{"},
      {"(]", "(]"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(remove_bracketed(c.title), c.key) << c.title;
}

// A title of 160,000 unmatched brackets took half a minute when every one of
// them rescanned the rest; one pass takes no time worth measuring. (Run
// without optimisation, the old way needed minutes here.)
TEST(RemoveBracketed, LongRunsOfUnmatchedBracketsKeepEveryBracket) {
  for (char open : {'(', '[', '{'}) {
    const std::string title(160000, open);
    EXPECT_EQ(remove_bracketed(title), title);
  }
  EXPECT_EQ(normalize_for_comparison(std::string(160000, '(') + "Song"), "song");
}

}  // namespace
}  // namespace mixlore::text
