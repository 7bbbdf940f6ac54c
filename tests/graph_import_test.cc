#include "history/graph_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "test_support.h"

namespace mixlore::history {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The graph as plain values, keys and successors in their map order.
using Successors = std::vector<std::pair<std::string, std::int64_t>>;
using Graph = std::vector<std::pair<std::string, Successors>>;

Graph as_values(const TransitionGraph& graph) {
  Graph out;
  for (const auto& [title, successors] : graph) {
    Successors next;
    for (const auto& [successor, count] : successors) next.emplace_back(successor, count);
    out.emplace_back(title, std::move(next));
  }
  return out;
}

// The texts of every message posted, checking that each is a status.
std::vector<std::string> statuses(ProgressQueue& q) {
  std::vector<std::string> out;
  while (auto message = q.try_take()) {
    EXPECT_EQ(message->kind, ProgressKind::status);
    if (auto* text = std::get_if<std::string>(&message->value)) out.push_back(*text);
  }
  return out;
}

// A Serato export that plays `titles` in order.
std::string serato_export(const std::vector<std::string>& titles) {
  std::string text = "name            start time\n-----------------------------\n";
  for (const std::string& title : titles) text += title + "   20:00:00\n";
  return text;
}

TEST(GraphImportFolder, UnsetOrMissingFolderGivesNoGraph) {
  test::TempDir dir;
  ProgressQueue q;
  ImportResult unset = load_history_from_txt(std::nullopt, &q);
  EXPECT_FALSE(unset.raw_transitions.has_value());
  EXPECT_EQ(unset.total_files, 0u);
  ImportResult missing = load_history_from_txt(dir.path() / "nowhere", &q);
  EXPECT_FALSE(missing.raw_transitions.has_value());
  EXPECT_EQ(missing.total_files, 0u);
  EXPECT_FALSE(q.try_take().has_value());
}

TEST(GraphImportFolder, EmptyFolderGivesEmptyGraph) {
  test::TempDir dir;
  ImportResult result = load_history_from_txt(dir.path(), nullptr);
  ASSERT_TRUE(result.raw_transitions.has_value());
  EXPECT_TRUE(result.raw_transitions->empty());
  EXPECT_EQ(result.total_files, 0u);
}

TEST(GraphImportFolder, AFileInsteadOfAFolderThrows) {
  test::TempDir dir;
  std::filesystem::path file = dir.write("history.txt", serato_export({"A", "B"}));
  EXPECT_THROW(load_history_from_txt(file, nullptr), std::filesystem::filesystem_error);
}

TEST(GraphImportFolder, ReadsTxtNamesInAnyCaseDirectlyInsideTheFolder) {
  test::TempDir dir;
  dir.write("A.TXT", serato_export({"Upper 1", "Upper 2"}));
  dir.write("B.Txt", serato_export({"Mixed 1", "Mixed 2"}));
  dir.write("c.txt", serato_export({"Lower 1", "Lower 2"}));
  dir.write("C.txt.bak", serato_export({"Backup 1", "Backup 2"}));
  dir.write("notes.md", serato_export({"Notes 1", "Notes 2"}));
  dir.write("txt", serato_export({"Bare 1", "Bare 2"}));
  std::filesystem::create_directory(dir.path() / "sub");
  dir.write("sub/D.txt", serato_export({"Nested 1", "Nested 2"}));
  std::filesystem::create_directory(dir.path() / "x.txt");  // listed, yields nothing
  dir.write("broken.txt", "Alpha\n\xFF\nBeta\n");           // listed, undecodable

  ProgressQueue q;
  ImportResult result = load_history_from_txt(dir.path(), &q);
  EXPECT_EQ(result.total_files, 5u);
  ASSERT_TRUE(result.raw_transitions.has_value());
  EXPECT_THAT(as_values(*result.raw_transitions),
              UnorderedElementsAre(Graph::value_type{"Upper 1", {{"Upper 2", 1}}},
                                   Graph::value_type{"Mixed 1", {{"Mixed 2", 1}}},
                                   Graph::value_type{"Lower 1", {{"Lower 2", 1}}}));
  EXPECT_THAT(statuses(q), ElementsAre("Loading 1 of 5 files...", "Loading 2 of 5 files...",
                                       "Loading 3 of 5 files...", "Loading 4 of 5 files...",
                                       "Loading 5 of 5 files..."));
}

TEST(GraphImportFolder, PairsNeverSpanTwoFilesAndCountAcrossThem) {
  test::TempDir dir;
  dir.write("one.txt", serato_export({"A", "B", "C"}));
  dir.write("two.txt", serato_export({"X", "A", "B"}));
  ImportResult result = load_history_from_txt(dir.path(), nullptr);
  ASSERT_TRUE(result.raw_transitions.has_value());
  const TransitionGraph& graph = *result.raw_transitions;
  // Whatever the listing order, no file's last title leads to the other's first.
  EXPECT_THAT(as_values(graph), UnorderedElementsAre(Graph::value_type{"A", {{"B", 2}}},
                                                     Graph::value_type{"B", {{"C", 1}}},
                                                     Graph::value_type{"X", {{"A", 1}}}));
}

TEST(GraphImportMerge, CountsAdjacentPairsInOrderOfFirstOccurrence) {
  struct Case {
    std::vector<std::string> titles;
    Graph graph;
  };
  const Case cases[] = {
      {{}, {}},
      {{"A"}, {}},
      {{"A", "B", "A", "B"}, {{"A", {{"B", 2}}}, {"B", {{"A", 1}}}}},
      {{"A", "A"}, {{"A", {{"A", 1}}}}},
      {{"A", "A", "A"}, {{"A", {{"A", 2}}}}},
      {{"C", "B", "A", "C", "A", "B", "A", "C"},
       {{"C", {{"B", 1}, {"A", 1}}}, {"B", {{"A", 2}}}, {"A", {{"C", 2}, {"B", 1}}}}},
      {{"Beyonc\u00E9", "beyonce", "Beyonc\u00E9"},
       {{"Beyonc\u00E9", {{"beyonce", 1}}}, {"beyonce", {{"Beyonc\u00E9", 1}}}}},
  };
  for (const Case& c : cases) {
    TransitionGraph graph;
    merge_transitions(c.titles, graph);
    EXPECT_EQ(as_values(graph), c.graph) << testing::PrintToString(c.titles);
  }
}

TEST(GraphImportMerge, ManyTitlesKeepTheirOrderAndCounts) {
  // Enough distinct titles that lookups no longer scan the entries.
  std::vector<std::string> titles;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 40; ++i) titles.push_back("Track " + std::to_string(i));
  }
  TransitionGraph graph;
  merge_transitions(titles, graph);
  Graph expected;
  for (int i = 0; i < 40; ++i) {
    std::string next = "Track " + std::to_string((i + 1) % 40);
    expected.push_back({"Track " + std::to_string(i), {{next, i == 39 ? 2 : 3}}});
  }
  EXPECT_EQ(as_values(graph), expected);
}

TEST(GraphImportMerge, ParseAndMergeAddsToAnExistingGraph) {
  test::TempDir dir;
  TransitionGraph graph;
  merge_transitions({"A", "B"}, graph);
  TransitionGraph& same =
      parse_and_merge_transitions(dir.write("h.txt", serato_export({"B", "C", "A", "B"})), graph);
  EXPECT_EQ(&same, &graph);
  EXPECT_EQ(as_values(graph), (Graph{{"A", {{"B", 2}}}, {"B", {{"C", 1}}}, {"C", {{"A", 1}}}}));
  parse_and_merge_transitions(dir.path() / "missing.txt", graph);
  EXPECT_EQ(graph.size(), 3u);
}

TEST(GraphImportNames, TxtInAnyLetterCase) {
  struct Case {
    std::string_view name;
    bool is_export;
  };
  const Case cases[] = {
      {"a.txt", true},
      {"A.TXT", true},
      {"b.Txt", true},
      {".txt", true},
      {"\u00C9t\u00E9.tXt", true},
      {"c.txt.bak", false},
      {"txt", false},
      {"a.tx", false},
      {"a_txt", false},
      {"a.txt ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_export_name(std::filesystem::path(std::u8string(c.name.begin(), c.name.end()))),
              c.is_export)
        << c.name;
  }
}

}  // namespace
}  // namespace mixlore::history
