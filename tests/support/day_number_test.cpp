/*
 * Tests the conversion between calendar dates and 16-bit day numbers, where day 0 is 1 January
 * 1900. Known dates come first, then the whole range is compared with std::chrono, and last the
 * adding of days, months and years.
 */
#include "support/day_number.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kelvarn {
namespace {

TEST(DayNumber, WorkedExamples) {
  // 1900 is no leap year, so 1 March follows 28 February directly (58, 59), while 2000 has its 29
  // February. 65535 is the last number 16 bits can hold.
  struct Case {
    int day, month, year;
    unsigned number;
  } cases[] = {{1, 1, 1900, 0},      {28, 2, 1900, 58},   {1, 3, 1900, 59},
               {1, 1, 1901, 365},    {1, 1, 2000, 36524}, {29, 2, 2000, 36583},
               {18, 9, 1989, 32767}, {6, 6, 2079, 65535}};
  for (const Case& c : cases) {
    EXPECT_EQ(date_to_day(c.day, c.month, c.year), c.number) << c.number;
    int day, month, year;
    day_to_date(static_cast<uint16_t>(c.number), day, month, year);
    EXPECT_EQ(day, c.day) << c.number;
    EXPECT_EQ(month, c.month) << c.number;
    EXPECT_EQ(year, c.year) << c.number;
  }
  int day, month, year;
  day_to_date(date_to_day(1, 3, 1990) - 1, day, month, year);
  // The day before 1 March 1990, packed as day, month, year: 28 02 90.
  EXPECT_EQ(day * 10000 + month * 100 + year % 100, 280290);
}

// Every day number is the calendar date that many days after 1 January 1900,
// and converts back to itself.
TEST(DayNumber, WholeRangeAgainstTheCalendar) {
  using namespace std::chrono;
  const sys_days epoch = year(1900) / January / 1;
  // The counter is wider than 16 bits on purpose; a uint16_t would wrap to 0 after 65535 and never
  // end the loop.
  for (uint32_t n = 0; n <= 65535; ++n) {
    year_month_day want{epoch + days(n)};
    int day, month, y;
    day_to_date(static_cast<uint16_t>(n), day, month, y);
    ASSERT_EQ(day, static_cast<int>(static_cast<unsigned>(want.day()))) << n;
    ASSERT_EQ(month, static_cast<int>(static_cast<unsigned>(want.month()))) << n;
    ASSERT_EQ(y, static_cast<int>(want.year())) << n;
    ASSERT_EQ(date_to_day(day, month, y), n);
  }
}

TEST(DayNumber, AddToDate) {
  // A day the target month lacks runs over into the next: 31 January plus one month is 3 March in
  // 1989 but 2 March in the leap year 1988. Months carry into years: November 1995 plus 14 months
  // and a year is January 1998.
  struct Case {
    int day, month, year;
    int16_t days, months, years;
    int want_day, want_month, want_year;
  } cases[] = {
      {15, 3, 1989, -14, 0, 0, 1, 3, 1989},   {15, 1, 1990, 0, -12, 0, 15, 1, 1989},
      {15, 1, 1990, 0, -13, 0, 15, 12, 1988}, {31, 1, 1989, 0, 1, 0, 3, 3, 1989},
      {31, 1, 1988, 0, 1, 0, 2, 3, 1988},     {10, 11, 1995, 0, 14, 1, 10, 1, 1998},
      {5, 1, 2000, -10, 0, 0, 26, 12, 1999},  {29, 2, 2000, 0, 0, -1, 1, 3, 1999},
  };
  for (const Case& c : cases) {
    uint16_t got =
        add_to_date(date_to_day(c.day, c.month, c.year), c.days, c.months, c.years);
    EXPECT_EQ(got, date_to_day(c.want_day, c.want_month, c.want_year))
        << c.day << "." << c.month << "." << c.year;
  }
}

}  // namespace
}  // namespace kelvarn
