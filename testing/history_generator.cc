#include "history_generator.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "calendar.h"
#include "catalogue.h"
#include "export_encoding.h"
#include "export_kinds.h"
#include "file_output.h"
#include "number_text.h"
#include "random_source.h"
#include "rekordbox_export.h"
#include "serato_export.h"
#include "set_model.h"

namespace mixlore::testing {
namespace {

// The random streams of a folder besides the catalogue's (stream 1): the
// plan of files (kind, size, name, day) and one per file.
constexpr std::uint64_t PLAN_STREAM = 2;
constexpr std::uint64_t FIRST_FILE_STREAM = 1000;

constexpr std::string_view NOTES_TEXT =
    "# Gig notes\n\n"
    "- Bring the spare USB stick.\n"
    "- Friday: warm-up set, keep it under 122 BPM.\n";

void check_options(const HistoryOptions& options) {
  if (options.tracks == 0) throw std::invalid_argument("tracks must be at least 1");
  if (!(options.variant_rate >= 0.0 && options.variant_rate <= 1.0)) {
    throw std::invalid_argument("variant_rate must lie in [0, 1]");
  }
  if (options.tracks > std::numeric_limits<std::uint32_t>::max() / 4) {
    throw std::invalid_argument("too many tracks");
  }
}

// "YYYY-MM-DD Set NNNN.txt"; about 2% end in ".TXT" or ".Txt".
std::string export_name(long long day, std::size_t number, RandomSource& plan) {
  std::string_view extension = ".txt";
  if (plan.chance(20)) extension = plan.chance(500) ? ".TXT" : ".Txt";
  std::string name;
  append_date(name, day);
  name += " Set ";
  append_number(name, number, 4);
  name += extension;
  return name;
}

// Writes the exports of a folder in date order, then the other files.
class FolderWriter {
 public:
  FolderWriter(const std::filesystem::path& folder, const HistoryOptions& options)
      : folder_(folder),
        options_(options),
        catalogue_(make_catalogue(options)),
        plan_(stream_seed(options.seed, PLAN_STREAM)),
        seen_(catalogue_.spellings.size(), 0) {}

  GeneratedHistory write() {
    history_.files.reserve(options_.exports);
    long long day = FIRST_DAY + static_cast<long long>(plan_.below(365));
    for (std::size_t i = 0; i < options_.exports; ++i) {
      history_.files.push_back(write_export(i, day));
      history_.plays += history_.files.back().plays;
      history_.junk_rows += history_.files.back().junk_rows;
      day += static_cast<long long>(plan_.below(4));
    }
    history_.distinct_titles_written =
        static_cast<std::size_t>(std::count(seen_.begin(), seen_.end(), std::uint8_t{1}));
    if (options_.non_export_files && options_.exports > 0) write_other_files();
    return std::move(history_);
  }

 private:
  // Export `i` (counted from 0), played on `day`.
  GeneratedFile write_export(std::size_t i, long long day) {
    const ExportKind drawn = random_export_kind(plan_);
    const ExportKind kind = i < OPENING_KINDS.size() ? OPENING_KINDS[i] : drawn;
    const std::size_t mean = options_.plays_per_export;
    const std::size_t plays = mean / 2 + plan_.below(mean + 1);
    GeneratedFile file;
    file.path = folder_ / export_name(day, i + 1, plan_);
    file.format = kind.format;
    file.encoding = kind.encoding;
    file.line_ending = kind.line_ending;

    RandomSource rng(stream_seed(options_.seed, FIRST_FILE_STREAM + i));
    const bool serato = kind.format == ExportFormat::serato;
    std::vector<PlayRow> rows = play_set(catalogue_, rng, plays, serato);
    std::string text;
    if (serato) {
      const SeratoStyle style = serato_style(i, rng);
      write_serato_export(text, rows, catalogue_, rng, style, day, line_break(kind.line_ending));
      file.serato_layout = style.layout;
      file.serato_clock = style.clock;
    } else {
      write_rekordbox_export(text, rows, catalogue_, rng,
                             kind.format == ExportFormat::rekordbox_with_artwork,
                             line_break(kind.line_ending));
    }
    const std::string bytes = encode_text(text, kind.encoding);
    write_file(file.path, bytes);
    if (i == 0) first_bytes_ = bytes;
    record_rows(file, rows);
    return file;
  }

  // The opening styles go to the first Serato files among the opening
  // exports; the others draw theirs.
  SeratoStyle serato_style(std::size_t i, RandomSource& rng) {
    const std::size_t k = serato_files_++;
    if (i < OPENING_KINDS.size() && k < OPENING_SERATO_STYLES.size()) {
      return OPENING_SERATO_STYLES[k];
    }
    return random_serato_style(rng);
  }

  // Counts the rows into `file` and marks their spellings seen; keeps them
  // when asked to.
  void record_rows(GeneratedFile& file, std::vector<PlayRow>& rows) {
    for (PlayRow& row : rows) {
      if (row.track == WrittenRow::JUNK) {
        ++file.junk_rows;
      } else {
        ++file.plays;
        seen_[catalogue_.tracks[row.track].first_spelling + row.spelling] = 1;
      }
      if (options_.keep_rows) {
        file.rows.push_back(
            WrittenRow{row.track, row.spelling, std::move(row.artist), std::move(row.title)});
      }
    }
  }

  // "notes.md", and "backup.txt.bak", a byte copy of the first export.
  void write_other_files() {
    const std::filesystem::path notes = folder_ / "notes.md";
    write_file(notes, NOTES_TEXT);
    history_.other_files.push_back(notes);
    const std::filesystem::path backup = folder_ / "backup.txt.bak";
    write_file(backup, first_bytes_);
    history_.other_files.push_back(backup);
  }

  const std::filesystem::path& folder_;
  const HistoryOptions& options_;
  const Catalogue catalogue_;
  RandomSource plan_;
  std::vector<std::uint8_t> seen_;  // per spelling: written at least once
  std::size_t serato_files_ = 0;
  std::string first_bytes_;
  GeneratedHistory history_;
};

}  // namespace

GeneratedHistory write_history_folder(const std::filesystem::path& folder,
                                      const HistoryOptions& options) {
  check_options(options);
  std::filesystem::create_directories(folder);
  return FolderWriter(folder, options).write();
}

}  // namespace mixlore::testing
