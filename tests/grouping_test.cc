#include "history/grouping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/load_job.h"
#include "reference_grouping.h"
#include "text/comparison_key.h"

namespace mixlore::history {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// A raw graph whose keys are `titles`, in order, each followed by the next
// title in the list (the last by the first).
TransitionGraph chain(const std::vector<std::string>& titles) {
  TransitionGraph g;
  for (std::size_t i = 0; i < titles.size(); ++i)
    g[titles[i]][titles[(i + 1) % titles.size()]] += 1;
  return g;
}

// Groups as canonical title -> members, in formation order.
std::vector<std::pair<std::string, std::vector<std::string>>> describe(
    const std::vector<TitleGroup>& groups, const std::vector<std::string_view>& titles) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const TitleGroup& g : groups) {
    std::vector<std::string> members;
    for (std::size_t m : g.members) members.emplace_back(titles[m]);
    out.emplace_back(std::string(titles[g.canonical]), members);
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<std::string>>> group(
    const std::vector<std::string>& names) {
  std::vector<std::string_view> titles(names.begin(), names.end());
  std::vector<std::string> keys;
  for (const std::string& t : names) keys.push_back(text::normalize_for_comparison(t));
  return describe(group_titles(titles, keys, nullptr), titles);
}

using Groups = std::vector<std::pair<std::string, std::vector<std::string>>>;

TEST(Grouping, OrderDecidesNonTransitiveGroups) {
  EXPECT_EQ(group({"abcdefghij", "abcdefghiX", "abcdefghXX"}),
            (Groups{{"abcdefghij", {"abcdefghij", "abcdefghiX"}}, {"abcdefghXX", {"abcdefghXX"}}}));
  EXPECT_EQ(group({"abcdefghiX", "abcdefghij", "abcdefghXX"}),
            (Groups{{"abcdefghiX", {"abcdefghiX", "abcdefghij", "abcdefghXX"}}}));
}

TEST(Grouping, CanonicalIsTheShortestCountedInCodePoints) {
  // "Beyoncé - Halo" is 14 code points but 15 bytes; "Beyonce - Halo!" is 15.
  EXPECT_EQ(group({"Beyonce - Halo!", "Beyoncé - Halo"}),
            (Groups{{"Beyoncé - Halo", {"Beyonce - Halo!", "Beyoncé - Halo"}}}));
}

TEST(Grouping, TitlesWithoutKeyFormOneGroup) {
  EXPECT_EQ(group({"(Remix)", "Song A", "Club Mix", "!!"}),
            (Groups{{"!!", {"(Remix)", "Club Mix", "!!"}}, {"Song A", {"Song A"}}}));
}

TEST(Grouping, KeysBeyondTheCapStayOut) {
  // 101 titles with one key fill the 100 places with ratio 1, so the close
  // key "abcdefghix" (ratio 0.9) is no match.
  std::vector<std::string> names;
  for (int i = 0; i < 101; ++i) names.push_back("abcdefghij (take " + std::to_string(i) + ")");
  names.push_back("abcdefghiX");
  Groups groups = group(names);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].second.size(), 101u);
  EXPECT_EQ(groups[1].first, "abcdefghiX");

  // With 99 such titles the close key still has room.
  names.erase(names.begin(), names.begin() + 2);
  EXPECT_EQ(group(names).size(), 1u);
}

TEST(Grouping, CapRanksEqualRatiosByGreaterKey) {
  // 98 titles of the searched key, then three keys at 0.9 for the last two
  // places: the two greater keys get in.
  std::vector<std::string> names;
  for (int i = 0; i < 98; ++i) names.push_back("abcdefghij (" + std::to_string(i) + ")");
  names.push_back("abcdefghia");
  names.push_back("abcdefghiz");
  names.push_back("abcdefghiy");
  Groups groups = group(names);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].second.size(), 100u);
  EXPECT_EQ(groups[1].first, "abcdefghia");
}

TEST(Grouping, ConsolidatesTheGraph) {
  TransitionGraph raw;
  raw["Artist - Song (Radio Edit)"]["Artist - Song"] += 2;
  raw["Artist - Song (Radio Edit)"]["Other - Track"] += 1;
  raw["Other - Track"]["Artist - Song (Radio Edit)"] += 3;
  raw["Artist - Song"]["Other - Track"] += 4;
  raw["Artist - Song"]["Only Successor (Radio Edit)"] += 1;
  Consolidated c = group_variants(&raw, nullptr);

  ASSERT_EQ(c.transitions.size(), 2u);
  EXPECT_EQ(c.transitions.entry(0).first, "Artist - Song");
  EXPECT_THAT(c.transitions.entry(0).second,
              ElementsAre(Pair("Artist - Song", 2), Pair("Other - Track", 5),
                          Pair("Only Successor (Radio Edit)", 1)));
  EXPECT_EQ(c.transitions.entry(1).first, "Other - Track");
  EXPECT_THAT(c.transitions.entry(1).second, ElementsAre(Pair("Artist - Song", 3)));
  ASSERT_EQ(c.variants.size(), 1u);
  EXPECT_EQ(c.variants.entry(0).first, "Artist - Song");
  EXPECT_THAT(c.variants.entry(0).second, ElementsAre("Artist - Song (Radio Edit)"));
  // The raw graph is left as it was.
  EXPECT_EQ(raw.size(), 3u);
}

TEST(Grouping, EmptyAndSingleGraphs) {
  ProgressQueue q;
  ProgressReporter reporter(q);
  Consolidated none = group_variants(nullptr, &reporter);
  TransitionGraph empty;
  Consolidated also_none = group_variants(&empty, &reporter);
  EXPECT_TRUE(none.transitions.empty() && none.variants.empty());
  EXPECT_TRUE(also_none.transitions.empty() && also_none.variants.empty());
  EXPECT_FALSE(q.try_take());

  TransitionGraph one;
  one["A"]["B"] = 2;
  Consolidated single = group_variants(&one, nullptr);
  EXPECT_EQ(single.transitions, one);
  EXPECT_TRUE(single.variants.empty());
}

std::vector<std::string> drain(ProgressQueue& q) {
  std::vector<std::string> out;
  while (auto m = q.try_take()) {
    std::string value;
    if (auto* n = std::get_if<std::int64_t>(&m->value)) value = std::to_string(*n);
    if (auto* s = std::get_if<std::string>(&m->value)) value = *s;
    out.push_back(std::string(kind_name(m->kind)) + " " + value);
  }
  return out;
}

TEST(Grouping, PostsProgressEvery25thTitleAndTheLast) {
  auto names = [](int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
      v.push_back("Track number " + std::string(1, static_cast<char>('A' + i % 26)) +
                  std::to_string(i * 7919));
    return v;
  };
  ProgressQueue q;
  ProgressReporter reporter(q);
  TransitionGraph g27 = chain(names(27));
  group_variants(&g27, &reporter);
  EXPECT_THAT(drain(q), ElementsAre("total 27", "status Grouping 1 of 27 tracks...", "progress 1",
                                    "status Grouping 1 of 27 tracks...", "progress 26",
                                    "status Grouping 26 of 27 tracks...", "progress 27",
                                    "status Grouping 27 of 27 tracks..."));
  TransitionGraph g26 = chain(names(26));
  group_variants(&g26, &reporter);
  EXPECT_THAT(drain(q), ElementsAre("total 26", "status Grouping 1 of 26 tracks...", "progress 1",
                                    "status Grouping 1 of 26 tracks...", "progress 26",
                                    "status Grouping 26 of 26 tracks..."));
}

// Random titles built to be close to each other: few base names, each with
// typos, junk words, brackets and letter-case changes, so that groups
// overlap, keys repeat and the cap of 100 comes into play.
std::vector<std::string> random_titles(std::uint64_t seed, std::size_t count, std::size_t bases) {
  auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>(seed >> 33);
  };
  std::vector<std::string> base;
  for (std::size_t b = 0; b < bases; ++b) {
    std::string s;
    std::size_t length = next() % 7 == 0 ? 200 + next() % 30 : 6 + next() % 18;
    for (std::size_t i = 0; i < length; ++i)
      s.push_back(next() % 6 == 0 ? ' ' : static_cast<char>('a' + next() % 5));
    base.push_back(s);
  }
  std::vector<std::string> titles;
  while (titles.size() < count) {
    std::string t = base[next() % bases];
    for (std::size_t edits = next() % 3; edits > 0; --edits) {
      std::size_t at = next() % (t.size() + 1);
      switch (next() % 5) {
        case 0:
          if (at < t.size()) t.erase(at, 1);
          break;
        case 1:
          t.insert(at, 1, static_cast<char>('a' + next() % 6));
          break;
        case 2:
          if (at < t.size()) t[at] = static_cast<char>('A' + next() % 5);
          break;
        case 3:
          t += " (Radio Edit)";
          break;
        default:
          t += " [" + std::to_string(next() % 1000) + "]";
          break;
      }
    }
    if (std::find(titles.begin(), titles.end(), t) == titles.end()) titles.push_back(t);
  }
  return titles;
}

TEST(Grouping, AgreesWithTheLiteralRules) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    std::vector<std::string> names = random_titles(seed, 20 + seed * 4, 3 + seed % 9);
    std::vector<std::string_view> titles(names.begin(), names.end());
    std::vector<std::string> keys;
    for (const std::string& t : names) keys.push_back(text::normalize_for_comparison(t));
    ASSERT_EQ(describe(group_titles(titles, keys, nullptr), titles),
              describe(test::reference::group_titles(titles, keys), titles))
        << "seed " << seed;
  }
}

TEST(Grouping, AgreesWithTheLiteralRulesOnManyKeysAcrossThreads) {
  // Enough distinct keys for the pairwise comparisons to be split between
  // threads, and many titles sharing keys so the cap is reached.
  std::vector<std::string> names = random_titles(99, 700, 40);
  for (int i = 0; i < 120; ++i)
    names.push_back(names[static_cast<std::size_t>(i) * 5] + " (Club Mix " + std::to_string(i) +
                    ")");
  std::vector<std::string_view> titles(names.begin(), names.end());
  std::vector<std::string> keys;
  for (const std::string& t : names) keys.push_back(text::normalize_for_comparison(t));
  EXPECT_EQ(describe(group_titles(titles, keys, nullptr), titles),
            describe(test::reference::group_titles(titles, keys), titles));
}

}  // namespace
}  // namespace mixlore::history
