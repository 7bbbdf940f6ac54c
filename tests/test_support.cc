#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>

#include "text/text.h"
#include "util/diagnostics.h"
#include "util/file_io.h"

extern char** environ;

namespace mixlore::test {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device seed;
  path_ = std::filesystem::temp_directory_path() /
          ("mixlore-test-" + std::to_string(seed()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view bytes) const {
  std::filesystem::path file =
      path_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  saved_current_ = static_cast<unsigned long>(limit.rlim_cur);
  old_handler_ = signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(saved_current_);
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, old_handler_);
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       std::string_view input, const std::vector<std::string>& environment) {
  TempDir io;
  const std::string in_path = io.write("stdin", input).string();
  const std::string out_path = (io.path() / "stdout").string();
  const std::string err_path = (io.path() / "stderr").string();

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& s) {
      return entry.starts_with(s.substr(0, s.find('=') + 1));
    });
    if (!replaced) env_strings.emplace_back(entry);
  }
  env_strings.insert(env_strings.end(), environment.begin(), environment.end());
  std::vector<char*> env;
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);

  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  ProgramRun run;
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << "could not start " << program;
  if (spawned != 0) return run;
  int wait_status = 0;
  EXPECT_EQ(waitpid(pid, &wait_status, 0), pid);
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  run.out = read_whole_file(out_path).value_or("");
  run.err = read_whole_file(err_path).value_or("");
  return run;
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void expect_same_data(const history::HistoryData& actual, const history::HistoryData& expected) {
  EXPECT_EQ(actual.transitions, expected.transitions);
  EXPECT_EQ(actual.variants, expected.variants);
  EXPECT_EQ(actual.all_known_songs, expected.all_known_songs);
}

std::filesystem::path test_data_dir() { return MIXLORE_TEST_DATA_DIR; }

namespace {

std::string utf16_with_bom(std::string_view utf8, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  auto put = [&](char16_t unit) {
    char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    out.push_back(little ? lo : hi);
    out.push_back(little ? hi : lo);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = text::next_code_point(utf8, i);
    if (c >= 0x10000) {
      c -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (c >> 10)));
      put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      put(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace

std::string utf16le_with_bom(std::string_view utf8) { return utf16_with_bom(utf8, true); }
std::string utf16be_with_bom(std::string_view utf8) { return utf16_with_bom(utf8, false); }

CapturedDiagnostics::CapturedDiagnostics() : file_(std::tmpfile()) {
  set_diagnostic_stream(file_);
}

CapturedDiagnostics::~CapturedDiagnostics() {
  set_diagnostic_stream(stdout);
  if (file_) std::fclose(file_);
}

std::string CapturedDiagnostics::text() const {
  std::string out;
  if (!file_) return out;
  // Diagnostics are written and flushed under their own lock; reading the
  // file through a second handle keeps this one's position for the writers.
  std::FILE* reader = std::fopen(("/proc/self/fd/" + std::to_string(fileno(file_))).c_str(), "rb");
  if (!reader) return out;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, reader)) > 0;) out.append(chunk, n);
  std::fclose(reader);
  return out;
}

}  // namespace mixlore::test
