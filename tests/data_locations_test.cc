// Where the program looks for the DJ software's folders and keeps its own
// files, and what happens when its data folder cannot be prepared.
#include "app/data_locations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "test_support.h"
#include "util/file_io.h"

namespace mixlore::app {
namespace {

namespace fs = std::filesystem;

// A home folder with a Documents folder, and a separate folder that can
// stand for LOCALAPPDATA.
class DataLocationsTest : public ::testing::Test {
 protected:
  DataLocationsTest() {
    fs::create_directory(home() / "Documents");
    fs::create_directory(local());
  }
  fs::path home() const { return home_.path(); }
  fs::path local() const { return other_.path() / "Local"; }

  test::TempDir home_, other_;
};

void expect_serato_folders(const DataLocations& at, const fs::path& home) {
  ASSERT_TRUE(at.home_dir.has_value());
  EXPECT_EQ(*at.home_dir, home);
  ASSERT_TRUE(at.default_history_folder.has_value());
  EXPECT_EQ(*at.default_history_folder, home / "Music" / "_Serato_" / "History Export");
  ASSERT_TRUE(at.logs_folder.has_value());
  EXPECT_EQ(*at.logs_folder, home / "Music" / "_Serato_" / "Logs");
}

void expect_data_files_in(const DataLocations& at, const fs::path& data_dir) {
  ASSERT_TRUE(at.app_data_dir.has_value());
  EXPECT_EQ(*at.app_data_dir, data_dir);
  EXPECT_TRUE(fs::is_directory(data_dir));
  ASSERT_TRUE(at.cache_file.has_value());
  EXPECT_EQ(*at.cache_file, data_dir / "velmora_cache.pkl");
  ASSERT_TRUE(at.api_key_file.has_value());
  EXPECT_EQ(*at.api_key_file, data_dir / "api_key.txt");
}

void expect_read_locations_unset(const DataLocations& at) {
  EXPECT_FALSE(at.default_history_folder.has_value());
  EXPECT_FALSE(at.logs_folder.has_value());
  EXPECT_FALSE(at.cache_file.has_value());
  EXPECT_FALSE(at.api_key_file.has_value());
}

TEST_F(DataLocationsTest, WithoutLocalAppDataTheDataFolderIsInDocuments) {
  for (const std::optional<fs::path>& local_app_data :
       {std::optional<fs::path>(), std::optional<fs::path>(fs::path())}) {
    SCOPED_TRACE(local_app_data ? "LOCALAPPDATA empty" : "LOCALAPPDATA unset");
    DataLocations at = compute_data_locations(home(), local_app_data);
    expect_serato_folders(at, home());
    expect_data_files_in(at, home() / "Documents" / "Orvanta");
  }
  // Only the data folder is made: the Serato folders are named, not created.
  EXPECT_FALSE(fs::exists(home() / "Music"));
}

TEST_F(DataLocationsTest, LocalAppDataHoldsTheDataFolderWhenSet) {
  DataLocations at = compute_data_locations(home(), local());
  expect_serato_folders(at, home());
  expect_data_files_in(at, local() / "Orvanta");
  EXPECT_FALSE(fs::exists(home() / "Documents" / "Orvanta"));
}

TEST_F(DataLocationsTest, AnExistingDataFolderIsUsedWithItsFiles) {
  fs::create_directory(local() / "Orvanta");
  fs::path kept = local() / "Orvanta" / "velmora_cache.pkl";
  write_file_atomically(kept, "earlier cache");

  DataLocations at = compute_data_locations(home(), local());
  expect_data_files_in(at, local() / "Orvanta");
  EXPECT_EQ(read_whole_file(kept), "earlier cache");
}

TEST_F(DataLocationsTest, ADataFolderThatCannotBeMadeLeavesTheReadLocationsUnset) {
  struct Case {
    const char* name;
    bool documents;                        // whether home/Documents exists
    std::optional<std::string> local_app;  // LOCALAPPDATA below the other folder
    const char* file_in_the_way;           // a file where the data folder goes, or null
  };
  const Case cases[] = {
      {"LOCALAPPDATA names a missing folder", true, "Missing", nullptr},
      {"no Documents folder", false, std::nullopt, nullptr},
      {"a file in place of LOCALAPPDATA/Orvanta", true, "Local", "Local/Orvanta"},
      {"a file in place of Documents/Orvanta", true, std::nullopt, "Documents/Orvanta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir home_dir, other;
    if (c.documents) fs::create_directory(home_dir.path() / "Documents");
    fs::create_directory(other.path() / "Local");
    std::optional<fs::path> local_app;
    if (c.local_app) local_app = other.path() / *c.local_app;
    fs::path blocker;
    if (c.file_in_the_way) {
      fs::path base =
          std::string_view(c.file_in_the_way).starts_with("Local") ? other.path() : home_dir.path();
      blocker = base / c.file_in_the_way;
      write_file_atomically(blocker, "not a folder");
    }

    DataLocations at = compute_data_locations(home_dir.path(), local_app);
    ASSERT_TRUE(at.home_dir.has_value());
    EXPECT_EQ(*at.home_dir, home_dir.path());
    expect_read_locations_unset(at);
    // No parent is made on the way, and what stood in the way is untouched.
    EXPECT_FALSE(fs::exists(other.path() / "Missing"));
    if (!c.documents) {
      EXPECT_FALSE(fs::exists(home_dir.path() / "Documents"));
    }
    if (c.file_in_the_way) {
      EXPECT_TRUE(fs::is_regular_file(blocker));
      EXPECT_EQ(read_whole_file(blocker), "not a folder");
    }
  }
}

TEST_F(DataLocationsTest, NoHomeFolderLeavesEverythingUnset) {
  DataLocations at = compute_data_locations(std::nullopt, local());
  EXPECT_FALSE(at.home_dir.has_value());
  expect_read_locations_unset(at);
  EXPECT_FALSE(fs::exists(local() / "Orvanta"));
}

}  // namespace
}  // namespace mixlore::app
