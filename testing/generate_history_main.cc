// mixlore-generate-history: writes a folder of made-up DJ history exports.

#include <charconv>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "history_generator.h"
#include "program_history_writer.h"

namespace {

constexpr std::string_view kUsage =
    "usage: mixlore-generate-history FOLDER [--tracks N] [--exports N] [--plays N]\n"
    "                                [--seed N] [--variant-rate X] [--other-programs]\n"
    "--other-programs turns some exports into VirtualDJ, Traktor, Engine DJ and Mixxx\n"
    "history files holding the same sets.\n";

template <typename T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

int usage_error(std::string_view message) {
  std::cerr << "mixlore-generate-history: " << message << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  mixlore::testing::HistoryOptions options;
  std::optional<std::string> folder;
  bool other_programs = false;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--other-programs") {
      other_programs = true;
      options.keep_rows = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      if (arg != "--tracks" && arg != "--exports" && arg != "--plays" && arg != "--seed" &&
          arg != "--variant-rate") {
        return usage_error("unknown option " + std::string(arg));
      }
      if (i + 1 >= argc) return usage_error(std::string(arg) + " needs a value");
      const std::string_view value = argv[++i];
      bool ok = true;
      std::size_t* count = arg == "--tracks"    ? &options.tracks
                           : arg == "--exports" ? &options.exports
                           : arg == "--plays"   ? &options.plays_per_export
                                                : nullptr;
      if (count != nullptr) {
        const auto n = parse_number<std::size_t>(value);
        ok = n.has_value() && !(count == &options.tracks && *n == 0);
        if (ok) *count = *n;
      } else if (arg == "--seed") {
        const auto n = parse_number<std::uint64_t>(value);
        ok = n.has_value();
        if (ok) options.seed = *n;
      } else if (arg == "--variant-rate") {
        const auto x = parse_number<double>(value);
        ok = x.has_value() && *x >= 0.0 && *x <= 1.0;
        if (ok) options.variant_rate = *x;
      }
      if (!ok) return usage_error("bad value for " + std::string(arg) + ": " + std::string(value));
    } else if (!folder) {
      folder = std::string(arg);
    } else {
      return usage_error("more than one folder given");
    }
  }
  if (!folder) return usage_error("no folder given");

  try {
    const auto history = mixlore::testing::write_history_folder(*folder, options);
    std::cout << "wrote " << history.files.size() << " exports with " << history.plays << " plays ("
              << history.junk_rows << " junk rows, " << history.distinct_titles_written
              << " distinct titles) to " << *folder << "\n";
    if (other_programs) {
      const auto files = mixlore::testing::rewrite_as_program_histories(history, *folder);
      std::cout << "rewrote them as " << files.virtualdj << " VirtualDJ files, " << files.traktor
                << " Traktor files, " << files.engine_sets << " Engine DJ sets and "
                << files.mixxx_sets << " Mixxx sets\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "mixlore-generate-history: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
