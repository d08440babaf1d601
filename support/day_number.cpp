/*
 * Converts between calendar dates and day numbers by counting years from March, which puts the
 * leap day at the end of the year. January and February therefore belong to the year before.
 */
#include "support/day_number.h"

namespace kelvarn {

uint16_t date_to_day(int16_t day, int16_t month, int16_t year) {
  // 1900 was no leap year; the March-based formula below assumes it was.
  if (year == 1900 && month == 1) return static_cast<uint16_t>(day - 1);
  if (year == 1900 && month == 2) return static_cast<uint16_t>(day + 30);
  int32_t m = month > 2 ? month - 3 : month + 9;
  int32_t y = (month > 2 ? year : year - 1) - 1900;
  // For 1 January 2000, m is 10 and y is 99: 36159 + 306 + 1 + 58 = 36524.
  int32_t result = (y * 1461) / 4 + (m * 153 + 2) / 5 + day + 58;
  return static_cast<uint16_t>(result);
}

void day_to_date(uint16_t number, int& day, int& month, int& year) {
  if (number <= 58) {
    year = 1900;
    month = number <= 30 ? 1 : 2;
    day = number <= 30 ? number + 1 : number - 30;
    return;
  }
  // Equals 4 * (number - 59) + 3, counted from 1 March 1900; smaller numbers would go negative,
  // hence the branch above.
  int32_t t = 4 * static_cast<int32_t>(number) - 233;
  int32_t d = (t % 1461) / 4 * 5 + 2;
  int32_t m = d / 153;
  day = (d % 153) / 5 + 1;
  year = t / 1461 + 1900;
  if (m < 10) {
    month = m + 3;
  } else {
    month = m - 9;
    ++year;
  }
}

uint16_t add_to_date(uint16_t number, int16_t days, int16_t months, int16_t years) {
  int day, month, year;
  day_to_date(number, day, month, year);
  int32_t k = month - 1 + months;
  // Rounds down for negative k too: January less one month gives k = -1, so one year back and
  // month 12.
  int32_t whole_years = k >= 0 ? k / 12 : -((11 - k) / 12);
  year += years + whole_years;
  month = static_cast<int>(k - whole_years * 12) + 1;
  return static_cast<uint16_t>(date_to_day(static_cast<int16_t>(day),
                                           static_cast<int16_t>(month),
                                           static_cast<int16_t>(year)) +
                               days);
}

}  // namespace kelvarn
