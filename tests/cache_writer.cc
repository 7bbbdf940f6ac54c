// Writes one of two analysis caches over the same file, again and again,
// until it is killed, with a line on standard output after each: the other
// half of the test that kills a cache writer half-way (cache_kill_test.cc).
//
//   cache_writer PATH TITLES
#include <cstdio>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "cache_writer_data.h"
#include "history/analysis_cache.h"
#include "util/file_io.h"

namespace {

// The path argument, whatever characters it holds: on Windows `argv` is in
// the ANSI code page, so the path comes from the UTF-16 command line.
std::filesystem::path path_argument([[maybe_unused]] char** argv, int index) {
#if defined(_WIN32)
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::filesystem::path path = wide && index < count ? wide[index] : L"";
  LocalFree(wide);
  return path;
#else
  return argv[index];
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cache_writer PATH TITLES\n");
    return 2;
  }
  const std::filesystem::path path = path_argument(argv, 1);
  const std::size_t titles = std::stoul(argv[2]);
  // Encoded once, so that the writer spends its time in the writes: that is
  // where a kill can leave something half-done.
  const std::string records[] = {
      mixlore::history::encode_cache(mixlore::test::writer_data("First", titles)),
      mixlore::history::encode_cache(mixlore::test::writer_data("Second", titles))};
  // One line after each cache written whole.
  for (std::size_t i = 0;; ++i) {
    mixlore::write_file_atomically(path, records[i % 2]);
    std::puts("written");
    std::fflush(stdout);
  }
}
