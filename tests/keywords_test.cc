#include "live/keywords.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace mixlore::live {
namespace {

TEST(KeywordsExtract, FirstTwoUsefulWords) {
  struct Case {
    std::string_view title, keywords;
  };
  const Case cases[] = {
      {"03 - Nova Lights feat. Kai - Golden Hour (Extended Mix)", "nova lights"},
      {"Nova Lights", "nova lights"},
      {"ABC DEF GHI", "abc def"},
      {"DJ Ab - Xy 12", "dj ab"},  // no word longer than two: fall back to two
      {"Ab-C 7", "ab"},
      {"A1 - B2", "a1 b2"},
      {"I am a DJ in 2024", "am dj"},  // digits-only words never count
      {"Go 2024 Anthem", "anthem"},
      {"Mix Edit (Club Mix)", ""},
      {"007", ""},
      {"", ""},
      {"A b c", ""},
      {"Beyonc\u00E9 - Halo", "beyonce halo"},
      {"\u041C\u043E\u0441\u043A\u0432\u0430 Nights", "moskva nights"},
      {"Remixes of Love", "remixes love"},  // junk words only as whole words
  };
  for (const Case& c : cases) EXPECT_EQ(extract_keywords(c.title), c.keywords) << c.title;
}

TEST(KeywordsTrackPath, LeftmostDrivePathToTheEndOfTheLine) {
  struct Case {
    std::string_view line;
    std::optional<std::string_view> path;
  };
  const Case cases[] = {
      {"x C:\\Music\\Song.mp3", "C:\\Music\\Song.mp3"},
      {"x D:/Music/Song.mp3", "D:/Music/Song.mp3"},
      {"D:/Music/Song.mp3", "D:/Music/Song.mp3"},
      {"x C:\\a  \t", "C:\\a"},
      {"x C:\\a b\u3000", "C:\\a b"},
      {"x E:/one D:\\two", "E:/one D:\\two"},
      {"x ab:\\Music\\Song.mp3", "b:\\Music\\Song.mp3"},  // backslash: any letter before is fine
      {"x ab:/Music/Song.mp3", std::nullopt},             // slash: not after a letter
      {"x ab:/Music/ C:\\Song.mp3", "C:\\Song.mp3"},
      {"x 1:/Music", std::nullopt},
      {"x http://host/Song.mp3", std::nullopt},
      {"x C://Music", std::nullopt},
      {"x C:\\", std::nullopt},  // nothing after the separator
      {"x C:/", std::nullopt},
      {"x C:Music", std::nullopt},
      {"-C:/Music", "C:/Music"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_track_path(c.line), c.path) << c.line;
}

TEST(KeywordsTitleFromPath, LastComponentWithoutItsLastExtension) {
  struct Case {
    std::string_view path, title;
  };
  const Case cases[] = {
      {"C:\\Music\\Song.mp3", "Song"},
      {"C:/Music/Song.mp3", "Song"},
      {"C:\\Music/Mixed\\Song.flac", "Song"},
      {"C:\\a.b.c", "a.b"},
      {"C:\\Music\\.hidden", ".hidden"},
      {"C:\\Music\\name.", "name."},
      {"C:\\Music\\noext", "noext"},
      {"C:\\dir.v2\\file", "file"},
      {"Song.mp3", "Song"},
  };
  for (const Case& c : cases) EXPECT_EQ(title_from_path(c.path), c.title) << c.path;
}

TEST(KeywordsLogLine, OnlyLinesAboutARequestedTrack) {
  struct Case {
    std::string_view line, keywords;
  };
  const Case cases[] = {
      {"12:00:01 Deck 1: track was requested C:\\Music\\Nova Lights - Golden Hour.mp3",
       "nova lights"},
      {"12:00:01 C:\\Music\\Nova Lights - Golden Hour.mp3 was requested", "nova lights"},
      {"was requested D:/Music/Artist Name - Title.mp3", "artist name"},
      {"was requested   C:\\Music\\Song Name.mp3  \t", "song name"},
      {"was requested C:\\Ab", "ab"},
      {"was requested C:\\Music\\Beyonc\u00E9 - Halo.flac", "beyonce halo"},
      {"Was requested C:\\Music\\Nova Lights - Golden Hour.mp3", ""},
      {"WAS REQUESTED C:\\Music\\Nova Lights - Golden Hour.mp3", ""},
      {"was loaded C:\\Music\\Nova Lights - Golden Hour.mp3", ""},
      {"was requested http://host/Nova Lights.mp3", ""},
      {"was requested ab:/Music/Nova Lights.mp3", ""},
      {"was requested C:\\", ""},
      {"was requested", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(keywords_for_log_line(c.line), c.keywords) << c.line;
}

}  // namespace
}  // namespace mixlore::live
