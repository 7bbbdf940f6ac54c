#include "serato_export.h"

#include <algorithm>
#include <utility>

#include "calendar.h"
#include "number_text.h"
#include "serato_table.h"
#include "track_details.h"

namespace mixlore::testing {
namespace {

constexpr unsigned SECONDS_PER_DAY = 24 * 3600;

using Cells = std::vector<std::string>;

// A time of day, `seconds` after the midnight of `day` (taken modulo a
// day), as the clock writes it: "20:03:00", "8:03:00 PM" or "20.03.00 EEST".
std::string time_of_day(unsigned seconds, SeratoClock clock, long long day) {
  std::string out;
  if (clock == SeratoClock::twenty_four_hour) {
    append_clock(out, seconds, true);
    return out;
  }
  seconds %= SECONDS_PER_DAY;
  const unsigned hours = seconds / 3600;
  const bool twelve = clock == SeratoClock::twelve_hour;
  const char separator = twelve ? ':' : '.';
  append_number(out, twelve ? (hours % 12 == 0 ? 12 : hours % 12) : hours, twelve ? 1 : 2);
  out += separator;
  append_number(out, seconds / 60 % 60, 2);
  out += separator;
  append_number(out, seconds % 60, 2);
  if (twelve) {
    out += hours < 12 ? " AM" : " PM";
  } else {
    const unsigned month = civil_from_days(day).month;
    out += month >= 4 && month <= 10 ? " EEST" : " EET";
  }
  return out;
}

// The date as the clock's locale writes it: "2019-05-26", "5/26/2019" or
// "26.5.2019".
std::string local_date(long long day, SeratoClock clock) {
  std::string out;
  if (clock == SeratoClock::twenty_four_hour) {
    append_date(out, day);
    return out;
  }
  const CivilDate d = civil_from_days(day);
  const bool us = clock == SeratoClock::twelve_hour;
  append_number(out, us ? d.month : d.day, 1);
  out += us ? '/' : '.';
  append_number(out, us ? d.day : d.month, 1);
  out += us ? '/' : '.';
  append_number(out, static_cast<unsigned long long>(d.year), 4);
  return out;
}

std::string duration(unsigned seconds) {
  std::string out;
  append_clock(out, seconds, false);
  return out;
}

// When each play starts, and the set's start and end, in seconds after the
// midnight of its day.
struct SetTimes {
  unsigned start = 0;
  unsigned end = 0;
  std::vector<unsigned> play_starts;
};

// Sets start in the evening; the next track starts a little before the
// previous one ends.
SetTimes draw_set_times(const std::vector<PlayRow>& rows, RandomSource& rng) {
  SetTimes times;
  times.start = 20 * 3600 + rng.below_unsigned(4 * 3600);
  times.end = times.start;
  times.play_starts.resize(rows.size());
  unsigned clock = times.start;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    times.play_starts[i] = clock;
    times.end = clock + rows[i].playtime;
    clock = times.end - std::min(rows[i].playtime - 1, rng.below_unsigned(30));
  }
  return times;
}

// The header and the session row of a layout with times. The dotted clock
// dates the session's times: "26.5.2019, 20.04.53 EEST".
void add_timed_heading(std::vector<Cells>& table, const SeratoStyle& style, long long day,
                       const SetTimes& times, std::string session_name) {
  Cells header{"name", "start time", "end time", "playtime", "deck", "notes"};
  std::string start;
  std::string end;
  if (style.clock == SeratoClock::dotted) {
    start = local_date(day, style.clock);
    start += ", ";
    end = local_date(day + times.end / SECONDS_PER_DAY, style.clock);
    end += ", ";
  }
  start += time_of_day(times.start, style.clock, day);
  end += time_of_day(times.end, style.clock, day);
  Cells session{std::move(session_name),
                std::move(start),
                std::move(end),
                duration(times.end - times.start),
                "",
                ""};
  if (style.layout == SeratoLayout::artist_second) {
    header.insert(header.begin() + 1, "artist");
    session.insert(session.begin() + 1, "");
  }
  table.push_back(std::move(header));
  table.push_back(std::move(session));
}

void add_untimed_heading(std::vector<Cells>& table, const SetTimes& times,
                         std::string session_name) {
  table.push_back({"name", "playtime", "deck", "notes", "length", "key", "bpm", "artist"});
  const std::string total = duration(times.end - times.start);
  table.push_back({std::move(session_name), total, "", "", total, "", "", ""});
}

// The deck of each play: 1 and 2 in turn, or now and then any other of
// four decks.
class DeckSequence {
 public:
  explicit DeckSequence(RandomSource& rng)
      : four_decks_(rng.chance(150)), deck_(1 + rng.below_unsigned(2)) {}

  std::string current() const {
    std::string number;
    append_number(number, deck_, 1);
    return number;
  }

  void advance(RandomSource& rng) {
    deck_ = four_decks_ ? 1 + (deck_ + rng.below_unsigned(3)) % 4 : 3 - deck_;
  }

 private:
  const bool four_decks_;
  unsigned deck_;
};

// The cells of one play; an untimed layout shows the track's key and BPM,
// which junk rows borrow from some real track.
Cells play_cells(const PlayRow& row, unsigned start, const SeratoStyle& style, long long day,
                 const Catalogue& catalogue, RandomSource& rng, std::string deck) {
  std::string name;
  if (style.layout == SeratoLayout::artist_in_name && !row.artist.empty()) {
    name = row.artist;
    name += " - ";
  }
  name += row.title;
  if (style.layout == SeratoLayout::no_times_artist_last) {
    const std::size_t source =
        row.track != WrittenRow::JUNK ? row.track : rng.below(catalogue.tracks.size());
    const TrackDetails d = details_of(catalogue, source, FIRST_DAY);
    std::string bpm;
    append_number(bpm, (d.bpm_hundredths + 50) / 100, 1);
    return {std::move(name), duration(row.playtime), std::move(deck), "", "", d.key, bpm,
            row.artist};
  }
  Cells cells{std::move(name),
              time_of_day(start, style.clock, day),
              time_of_day(start + row.playtime, style.clock, day),
              duration(row.playtime),
              std::move(deck),
              ""};
  if (style.layout == SeratoLayout::artist_second) cells.insert(cells.begin() + 1, row.artist);
  return cells;
}

}  // namespace

SeratoStyle random_serato_style(RandomSource& rng) {
  constexpr std::array<SeratoLayout, 3> LAYOUTS{SeratoLayout::artist_in_name,
                                                SeratoLayout::artist_second,
                                                SeratoLayout::no_times_artist_last};
  constexpr std::array<SeratoClock, 3> CLOCKS{SeratoClock::twenty_four_hour,
                                              SeratoClock::twelve_hour, SeratoClock::dotted};
  SeratoStyle style{};
  style.layout = LAYOUTS[weighted_index(rng, std::array<unsigned, 3>{300, 500, 200})];
  style.clock = CLOCKS[weighted_index(rng, std::array<unsigned, 3>{400, 400, 200})];
  style.wraps = rng.chance(150);
  style.pads_last = rng.chance(500);
  return style;
}

void write_serato_export(std::string& out, const std::vector<PlayRow>& rows,
                         const Catalogue& catalogue, RandomSource& rng, const SeratoStyle& style,
                         long long day, std::string_view eol) {
  const SetTimes times = draw_set_times(rows, rng);
  SeratoTable table;
  std::string session_name;
  if (style.clock == SeratoClock::dotted) session_name = "Serato ";
  session_name += local_date(day, style.clock);
  if (style.layout == SeratoLayout::no_times_artist_last) {
    add_untimed_heading(table.rows, times, std::move(session_name));
  } else {
    add_timed_heading(table.rows, style, day, times, std::move(session_name));
  }
  DeckSequence decks(rng);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    table.rows.push_back(
        play_cells(rows[i], times.play_starts[i], style, day, catalogue, rng, decks.current()));
    decks.advance(rng);
  }
  if (style.wraps) table.name_cap = rng.pick(std::array<std::size_t, 3>{40, 48, 60});
  table.pads_last = style.pads_last;
  write_serato_table(out, std::move(table), eol);
}

}  // namespace mixlore::testing
