/*
 * Checks the date and time texts, the counts since midnight and delay_ms(). The clock is set to
 * chosen moments, and the delays are measured against steady_clock, which clock_set() does not
 * move.
 */
#include "runtime/clock_text.h"

#include <chrono>

#include "platform/clock.h"
#include "tests/common/runtime_fixture.h"

namespace kelvarn::testing {
namespace {

// One moment and its texts: the date as month-day-year, the time as hours and minutes with the
// seconds dropped, and the code as year, month, day.
struct ClockCase {
  ClockReading at;
  const char* date;
  const char* time;
  const char* code;
};

TEST(ClockText, TextsFromTheClock) {
  const ClockCase cases[] = {
      {clock_at(2001, 3, 5, 9, 7, 0), "03-05-01", "09:07", "010305"},
      {clock_at(1999, 12, 31, 23, 59, 59), "12-31-99", "23:59", "991231"},
      {clock_at(2026, 12, 22, 0, 0, 0), "12-22-26", "00:00", "261222"},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.date);
    clock_set(c.at, false);
    EXPECT_EQ(date_text(), c.date);
    EXPECT_EQ(time_text(), c.time);
    EXPECT_EQ(date_code(), c.code);
    EXPECT_EQ(month_text() + "-" + day_text() + "-" + year_text(), c.date);
    EXPECT_EQ(date_code_text(c.code), c.date);
  }
}

TEST(ClockText, CountsOfTheDay) {
  clock_set(clock_at(2026, 12, 22, 2, 3, 4, 56), false);
  // 2 h 3 min 4 s is 7200 + 180 + 4 = 7384 seconds. The last clock field is in hundredths, so 56
  // adds 560 ms.
  EXPECT_EQ(seconds_of_day(), 7384);
  EXPECT_EQ(millis_of_day(), 7384560);
  EXPECT_EQ(minutes_of_day(), 123);
}

TEST(ClockText, DelayEndsWhenMidnightPasses) {
  // Midnight is 200 ms away, so the ten-second delay must end early instead of waiting for a time
  // of day that the new day's count has not reached.
  clock_set(clock_at(2026, 12, 22, 23, 59, 59, 80), true);
  auto begin = std::chrono::steady_clock::now();
  delay_ms(10000);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
}

TEST(ClockText, DelayWaitsItsTime) {
  auto begin = std::chrono::steady_clock::now();
  delay_ms(0);
  delay_ms(120);
  // The bound is 10 ms under the 120 asked for, to allow for coarse clock steps.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(110));
}

}  // namespace
}  // namespace kelvarn::testing
