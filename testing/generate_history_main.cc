// mixlore-generate-history: writes a folder of made-up DJ history exports.

#include <charconv>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "history_generator.h"
#include "program_history_writer.h"
#include "serato_session_writer.h"

namespace {

constexpr std::string_view USAGE =
    "usage: mixlore-generate-history FOLDER [--tracks N] [--exports N] [--plays N]\n"
    "                                [--seed N] [--variant-rate X] [--sessions N]\n"
    "                                [--other-programs | --every-program N]\n"
    "  --sessions N: the last N exports are written as Serato session files instead\n"
    "  --other-programs: some exports are written as VirtualDJ, Traktor, Engine DJ and\n"
    "    Mixxx history files instead (not with --sessions)\n"
    "  --every-program N: the Nth export's set is also written as each of those\n";

template <typename T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

int usage_error(std::string_view message) {
  std::cerr << "mixlore-generate-history: " << message << "\n" << USAGE;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  mixlore::testing::HistoryOptions options;
  std::optional<std::string> folder;
  std::size_t sessions = 0;
  bool other_programs = false;
  std::size_t every_program = 0;  // the export counted from 1, or none

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << USAGE;
      return 0;
    }
    if (arg == "--other-programs") {
      other_programs = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      if (arg != "--tracks" && arg != "--exports" && arg != "--plays" && arg != "--seed" &&
          arg != "--variant-rate" && arg != "--sessions" && arg != "--every-program") {
        std::string message = "unknown option ";
        message += arg;
        return usage_error(message);
      }
      if (i + 1 >= argc) return usage_error(std::string(arg) + " needs a value");
      const std::string_view value = argv[++i];
      bool ok = true;
      std::size_t* count = arg == "--tracks"          ? &options.tracks
                           : arg == "--exports"       ? &options.exports
                           : arg == "--plays"         ? &options.plays_per_export
                           : arg == "--sessions"      ? &sessions
                           : arg == "--every-program" ? &every_program
                                                      : nullptr;
      if (count != nullptr) {
        const auto n = parse_number<std::size_t>(value);
        ok = n.has_value() && !((count == &options.tracks || count == &every_program) && *n == 0);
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
      if (!ok) {
        std::string message = "bad value for ";
        message += arg;
        message += ": ";
        message += value;
        return usage_error(message);
      }
    } else if (!folder) {
      folder = std::string(arg);
    } else {
      return usage_error("more than one folder given");
    }
  }
  if (!folder) return usage_error("no folder given");
  if (other_programs && (sessions > 0 || every_program > 0)) {
    return usage_error("--other-programs goes with neither --sessions nor --every-program");
  }
  if (every_program > options.exports) return usage_error("--every-program names no export");

  try {
    options.keep_rows = sessions > 0 || other_programs || every_program > 0;
    auto history = mixlore::testing::write_history_folder(*folder, options);
    const std::size_t converted =
        sessions > 0 ? mixlore::testing::convert_exports_to_sessions(history, sessions).size() : 0;
    std::cout << "wrote " << history.files.size() - converted << " exports and " << converted
              << " session files with " << history.plays << " plays (" << history.junk_rows
              << " junk rows, " << history.distinct_titles_written << " distinct titles) to "
              << *folder << "\n";
    if (other_programs) {
      const auto files = mixlore::testing::rewrite_as_program_histories(history, *folder);
      std::cout << "rewrote exports as " << files.virtualdj << " VirtualDJ files, " << files.traktor
                << " Traktor files, " << files.engine_sets << " Engine DJ sets and "
                << files.mixxx_sets << " Mixxx sets\n";
    }
    if (every_program > 0) {
      mixlore::testing::write_in_every_program(history.files[every_program - 1], *folder);
      std::cout << "wrote export " << every_program << " in every other program's kind\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "mixlore-generate-history: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
