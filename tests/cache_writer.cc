// Writes one of two analysis caches over the same file, again and again,
// until it is killed, with a line on standard output after each: the other
// half of the test that kills a cache writer half-way (cache_kill_test.cc).
//
//   cache_writer PATH TITLES
#include <cstdio>
#include <filesystem>
#include <string>

#include "cache_writer_data.h"
#include "history/analysis_cache.h"
#include "util/file_io.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cache_writer PATH TITLES\n");
    return 2;
  }
  const std::filesystem::path path = argv[1];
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
