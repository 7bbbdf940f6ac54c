// Drives mixlore-analyze as a script would: arguments, standard input,
// standard output and error, exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace mixlore {
namespace {

using nlohmann::json;

const std::string kMissingFolder =
    "Could not find the default Mixlore history folder.\n\n"
    "Please use the 'Change Folder...' button to manually select your "
    "'_Serato_\\History Export' or Rekordbox history folder.";

using ToolResult = test::ProgramRun;

// Runs the tool with `args`, `input` on its standard input.
ToolResult run_tool(const std::vector<std::string>& args, std::string_view input = "") {
  return test::run_program(MIXLORE_ANALYZE_PATH, args, input);
}

// A Serato export that plays `titles` in order.
std::string serato_export(const std::vector<std::string>& titles) {
  std::string text = "name            start time\n-----------------------------\n";
  for (const std::string& title : titles) text += title + "   20:00:00\n";
  return text;
}

// A folder whose two exports play: Zebra Crossing, Béta Track, Москва Nights,
// Béta Track / Zebra Crossing, Béta Track.
class AnalyzeCliFolder : public testing::Test {
 protected:
  AnalyzeCliFolder() {
    dir_.write("one.txt",
               serato_export({"Zebra Crossing", "B\u00E9ta Track",
                              "\u041C\u043E\u0441\u043A\u0432\u0430 Nights", "B\u00E9ta Track"}));
    dir_.write("TWO.TXT", serato_export({"Zebra Crossing", "B\u00E9ta Track"}));
    dir_.write("readme.md", "not an export");
  }
  std::string folder() const { return dir_.path().string(); }

  test::TempDir dir_;
};

TEST_F(AnalyzeCliFolder, AnalyzePrintsTheWholeAnalysisAsJson) {
  ToolResult run = run_tool({"analyze", folder()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), '\n');
  // Non-ASCII titles come out as their own UTF-8 bytes, not escaped.
  EXPECT_NE(run.out.find("\"B\u00E9ta Track\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"\u041C\u043E\u0441\u043A\u0432\u0430 Nights\""), std::string::npos);

  json expected = json::parse(R"({
    "transitions": [
      ["Zebra Crossing", [["Béta Track", 2]]],
      ["Béta Track", [["Москва Nights", 1]]],
      ["Москва Nights", [["Béta Track", 1]]]
    ],
    "variants": [],
    "all_known_songs": ["Béta Track", "Zebra Crossing", "Москва Nights"],
    "total_files": 2
  })");
  // Either file may be read first; the counted pairs come out in the same
  // order both ways.
  EXPECT_EQ(json::parse(run.out), expected);
  // The keys stand in this order.
  EXPECT_LT(run.out.find("\"transitions\""), run.out.find("\"variants\""));
  EXPECT_LT(run.out.find("\"variants\""), run.out.find("\"all_known_songs\""));
  EXPECT_LT(run.out.find("\"all_known_songs\""), run.out.find("\"total_files\""));
}

TEST(AnalyzeCli, AnalyzeReportsTheLoadErrorInTheJson) {
  test::TempDir dir;
  dir.write("single.txt", serato_export({"Only One Track"}));
  struct Case {
    std::string folder, error;
    std::size_t total_files;
  };
  const Case cases[] = {
      {(dir.path() / "missing").string(), kMissingFolder, 0},
      {dir.path().string(), "No .txt files found in this folder.\nFolder: " + dir.path().string(),
       0},
  };
  for (const Case& c : cases) {
    ToolResult run = run_tool({"analyze", c.folder});
    EXPECT_EQ(run.status, 0) << c.folder;
    json got = json::parse(run.out);
    EXPECT_EQ(got, json({{"transitions", json::array()},
                         {"variants", json::array()},
                         {"all_known_songs", json::array()},
                         {"total_files", c.total_files},
                         {"error", c.error}}))
        << run.out;
  }
}

TEST_F(AnalyzeCliFolder, SuggestPrintsTheListingText) {
  ToolResult run = run_tool({"suggest", folder(), "Zebra Crossing"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Suggestions for: Zebra Crossing\n" + std::string(30, '=') +
                         "\n\n1. B\u00E9ta Track (played 2 times)\n");

  run = run_tool({"suggest", folder(), "B\u00E9ta Track"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Suggestions for: B\u00E9ta Track\n" + std::string(30, '=') +
                         "\n\n1. \u041C\u043E\u0441\u043A\u0432\u0430 Nights (played 1 times)\n");

  run = run_tool({"suggest", folder(), "Unplayed"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Suggestions for: Unplayed\n" + std::string(30, '=') +
                         "\n\nNo suggestions for this track group.");
}

TEST(AnalyzeCli, ParsePrintsTheTitlesOfOneFile) {
  test::TempDir dir;
  std::string file =
      dir.write("h.txt", test::utf16le_with_bom("#\tTrack Title\tArtist\r\n"
                                                "1\tHalo\tBeyonc\u00E9\r\n"
                                                "2\tSong (Extended Mix)\tX\r\n"
                                                "3\tAce of Spades\tMot\u00F6rhead\r\n"))
          .string();
  ToolResult run = run_tool({"parse", file});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[\"Beyonc\u00E9 - Halo\",\"Mot\u00F6rhead - Ace of Spades\"]\n");

  run = run_tool({"parse", (dir.path() / "missing.txt").string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "[]\n");
}

TEST(AnalyzeCli, KeywordsReadsOneTitlePerLineFeed) {
  ToolResult run = run_tool({"keywords"},
                            "03 - Nova Lights feat. Kai - Golden Hour (Extended Mix)\n"
                            "DJ Ab - Xy 12\r\n"
                            "007\n"
                            "\n"
                            "Beyonc\u00E9 - Halo\rMot\u00F6rhead\n"
                            "Last Line Here");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "nova lights\ndj ab\n\n\nbeyonce halo\nlast line\n");
  EXPECT_EQ(run_tool({"keywords"}, "").out, "");
}

TEST(AnalyzeCli, LoglineReadsLinesWithAnyBreak) {
  ToolResult run = run_tool({"logline"},
                            "x was requested C:\\Music\\Nova Lights - Golden Hour.mp3\r\n"
                            "nothing here\r"
                            "was requested D:/M/Ab\xFF"
                            "cd Ef.mp3\n"
                            "was requested C:\\Music\\Beyonc\u00E9 - Halo.flac");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "nova lights\n\nabcd\nbeyonce halo\n");
}

TEST(AnalyzeCli, UsageErrorsExitWithStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"analyze"},
      {"analyze", "a", "b"},
      {"analyze", "a", "--verbose"},
      {"keywords", "extra"},
      {"logline", "extra"},
      {"suggest", "folder"},
      {"suggest", "folder", "title", "extra"},
      {"parse"},
      {"parse", "a", "b"},
      {"ANALYZE", "folder"},
  };
  for (const auto& args : cases) {
    ToolResult run = run_tool(args);
    EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
    EXPECT_EQ(run.out, "") << testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace mixlore
