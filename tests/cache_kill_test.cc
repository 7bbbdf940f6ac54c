// A cache writer killed at a random moment never leaves a file that reads
// as a valid cache unless it is one of the analyses written whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "cache_writer_data.h"
#include "history/analysis_cache.h"
#include "test_support.h"
#include "util/file_io.h"

namespace mixlore::history {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTitles = 20000;

// A running writer and the pipe of its "written" lines.
struct Writer {
  pid_t pid = 0;
  int lines = -1;
};

Writer start_writer(const fs::path& cache) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = MIXLORE_CACHE_WRITER_PATH, path = cache.string();
  std::string titles = std::to_string(kTitles);
  char* argv[] = {program.data(), path.data(), titles.data(), nullptr};
  Writer writer;
  EXPECT_EQ(posix_spawn(&writer.pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  writer.lines = out[0];
  return writer;
}

// Waits for the writer's next "written" line.
void wait_for_write(const Writer& writer) {
  char line[8];
  ASSERT_EQ(read(writer.lines, line, sizeof line), static_cast<ssize_t>(sizeof line))
      << "the writer stopped";
}

// Whether `data` is one of the two analyses the writer writes, whole.
bool is_whole_analysis(const HistoryData& data) {
  for (const char* name : {"First", "Second"}) {
    HistoryData expected = test::writer_data(name, kTitles);
    if (data.all_known_songs == expected.all_known_songs &&
        data.transitions.size() == expected.transitions.size() &&
        data.variants.size() == expected.variants.size()) {
      return true;
    }
  }
  return false;
}

TEST(CacheKillTest, KilledWriterLeavesTheOldCacheOrTheNewOneNeverAPart) {
  test::TempDir dir;
  const fs::path cache = dir.path() / CACHE_FILE_NAME;
  std::mt19937 random(20261216);
  int partial_files = 0;
  // Twenty rounds at least, and more until some kills have landed in the
  // middle of a write.
  for (int round = 0; round < 80 && (round < 20 || partial_files == 0); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Time one whole write, then kill the writer at a random moment of a
    // stretch of about two more.
    Writer writer = start_writer(cache);
    wait_for_write(writer);
    auto started = std::chrono::steady_clock::now();
    wait_for_write(writer);
    auto one_write = std::chrono::steady_clock::now() - started;
    std::uniform_real_distribution<double> share(0.0, 2.0);
    std::this_thread::sleep_for(one_write * share(random));
    kill(writer.pid, SIGKILL);
    close(writer.lines);
    int status = 0;
    ASSERT_EQ(waitpid(writer.pid, &status, 0), writer.pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    if (fs::exists(cache)) {
      HistoryData read;
      ASSERT_NO_THROW(read = read_cache(cache));
      EXPECT_TRUE(is_whole_analysis(read));
    }
    // Whatever else the writer left behind half-written is no cache either.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      if (entry.path() == cache) continue;
      std::string bytes = read_whole_file_or_throw(entry.path());
      try {
        EXPECT_TRUE(is_whole_analysis(decode_cache(bytes)));
      } catch (const CacheUndecodable&) {
        ++partial_files;
      }
      fs::remove(entry.path());
    }
  }
  // The kills did land in the middle of writes.
  EXPECT_GT(partial_files, 0);
}

}  // namespace
}  // namespace mixlore::history
