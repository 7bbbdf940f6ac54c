// Days and times of day as the exports write them. Days are counted from
// 1970-01-01 in the proleptic Gregorian calendar; times are seconds.
#pragma once

#include <string>

namespace mixlore::testing {

struct CivilDate {
  long long year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// The first day a generated folder's sets can fall on: 2019-01-01.
inline constexpr long long FIRST_DAY = 17897;

// The civil date of the day `days` after 1970-01-01.
CivilDate civil_from_days(long long days);

// Appends the date as "YYYY-MM-DD".
void append_date(std::string& out, long long days);

// Appends `seconds` as "hh:mm:ss"; hours are taken modulo 24 when `wrap`
// is set (a time of day), else they run on (a duration).
void append_clock(std::string& out, unsigned seconds, bool wrap);

}  // namespace mixlore::testing
