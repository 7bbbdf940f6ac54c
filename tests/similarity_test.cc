#include "history/similarity.h"

#include <gtest/gtest.h>

#include <string>

#include "reference_grouping.h"

namespace mixlore::history {
namespace {

struct RatioCase {
  std::string candidate, searched;
  std::size_t matching;
};

TEST(Similarity, MatchingCharacters) {
  const RatioCase cases[] = {
      {"abcd", "bcde", 3},
      {"qabxcd", "abycdf", 4},
      {"", "", 0},
      {"abc", "", 0},
      {"abcdefghij", "abcdefghiX", 9},
      {"private volume", "private", 7},
      // Ties: the block earliest in the candidate wins, then earliest in the
      // searched key; the rest is matched on both sides of it.
      {"abxab", "ab", 2},
      {"ab", "abxab", 2},
      {"xyzabc", "abcxyz", 3},
      // Popular characters in a searched key of 200 or more: "a" and "b"
      // occur more than 201/100 + 1 times, so only "c" starts a block.
      {"c" + std::string(100, 'a') + std::string(100, 'b'),
       std::string(100, 'a') + std::string(100, 'b') + "c", 1},
      // Below 200 characters nothing is popular.
      {"c" + std::string(99, 'a') + std::string(99, 'b'),
       std::string(99, 'a') + std::string(99, 'b') + "c", 198},
      // A block of popular characters only grows by extension from the start.
      {std::string(250, 'a'), std::string(250, 'a'), 250},
      {"x" + std::string(250, 'a'), "x" + std::string(250, 'a'), 251},
      {std::string(10, 'a') + "zz", "q" + std::string(250, 'a'), 0},
  };
  for (const RatioCase& c : cases) {
    EXPECT_EQ(SearchedKey(c.searched).matching_characters(c.candidate), c.matching)
        << c.candidate << " / " << c.searched;
    EXPECT_EQ(test::reference::matching_characters(c.candidate, c.searched), c.matching)
        << "reference: " << c.candidate << " / " << c.searched;
  }
}

TEST(Similarity, CutoffInWholeNumbers) {
  EXPECT_TRUE(qualifies(9, 20));    // keys of 10 differing in the last character: 0.9
  EXPECT_FALSE(qualifies(8, 18));   // keys of 9: 16/18
  EXPECT_TRUE(qualifies(0, 0));     // two empty keys
  EXPECT_FALSE(qualifies(44, 98));  // 0.8979...
}

TEST(Similarity, AgreesWithTheLiteralRulesOnRandomKeys) {
  std::uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>(state >> 33);
  };
  for (int round = 0; round < 3000; ++round) {
    std::size_t alphabet = 2 + next() % 6;
    bool long_key = round % 50 == 0;
    auto random_key = [&] {
      std::string s(long_key ? 195 + next() % 20 : next() % 24, ' ');
      for (char& c : s) c = static_cast<char>('a' + next() % alphabet);
      return s;
    };
    std::string a = random_key(), b = random_key();
    ASSERT_EQ(SearchedKey(b).matching_characters(a), test::reference::matching_characters(a, b))
        << a << " / " << b;
  }
}

}  // namespace
}  // namespace mixlore::history
