#pragma once
// Day numbers: days since 1 January 1900 (day 0) in 16 bits, 6 June 2079
// being day 65,535. Results wrap modulo 65,536 without checks.

#include <cstdint>

namespace kelvarn {

uint16_t date_to_day(int16_t day, int16_t month, int16_t year);

void day_to_date(uint16_t number, int& day, int& month, int& year);

// The date moved by the given years, months and days. The day of the month is
// not clamped: 31 January plus one month is 3 March (2 March in a leap year).
uint16_t add_to_date(uint16_t number, int16_t days, int16_t months, int16_t years);

}  // namespace kelvarn
