#include "calendar.h"

#include "number_text.h"

namespace mixlore::testing {

CivilDate civil_from_days(long long days) {
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

void append_date(std::string& out, long long days) {
  const CivilDate d = civil_from_days(days);
  append_number(out, static_cast<unsigned long long>(d.year), 4);
  out += '-';
  append_number(out, d.month, 2);
  out += '-';
  append_number(out, d.day, 2);
}

void append_clock(std::string& out, unsigned seconds, bool wrap) {
  unsigned hours = seconds / 3600;
  if (wrap) hours %= 24;
  append_number(out, hours, 2);
  out += ':';
  append_number(out, seconds / 60 % 60, 2);
  out += ':';
  append_number(out, seconds % 60, 2);
}

}  // namespace mixlore::testing
