// Helpers shared by the tests: temporary folders and files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_types.h"

namespace mixlore::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to the file `name` in this folder and returns its path.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// The folder of the test data files (the real exports are in "real").
std::filesystem::path test_data_dir();

// Lets writes to regular files grow no larger than `bytes` while it lives,
// so that a write breaks off half-way: the signal that would end the
// process is ignored and the write fails instead. POSIX only.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active() const { return active_; }

 private:
  unsigned long saved_current_ = 0;
  void (*old_handler_)(int) = nullptr;
  bool active_ = false;
};

// What a program run gave.
struct ProgramRun {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out, err;
};

// Runs `program` with `args`, `input` on its standard input, and this
// process's environment with the `NAME=value` entries of `environment`
// replacing or adding variables. Waits for it to end. POSIX only.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       std::string_view input = "",
                       const std::vector<std::string>& environment = {});

// The names of the entries of `dir`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);

// Expects two analyses to be equal member by member (orders included).
void expect_same_data(const history::HistoryData& actual, const history::HistoryData& expected);

// Sends diagnostics to a temporary file while it lives.
class CapturedDiagnostics {
 public:
  CapturedDiagnostics();
  ~CapturedDiagnostics();
  CapturedDiagnostics(const CapturedDiagnostics&) = delete;
  CapturedDiagnostics& operator=(const CapturedDiagnostics&) = delete;

  // Every line written so far (safe while other threads write more).
  std::string text() const;

 private:
  std::FILE* file_;
};

// Encodes UTF-8 text as UTF-16 little-endian with a byte-order mark.
std::string utf16le_with_bom(std::string_view utf8);
// Encodes UTF-8 text as UTF-16 big-endian with a byte-order mark.
std::string utf16be_with_bom(std::string_view utf8);

}  // namespace mixlore::test
