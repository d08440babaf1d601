#pragma once
// The one place that reads the date and time (the host's local time, so that
// faketime moves it). Tests may set it, frozen or running from a given time.

namespace kelvarn {

struct ClockReading {
  int year = 0;   // four digits
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  int weekday = 0;  // 0 Sunday
};

ClockReading clock_now();

// From now on clock_now answers `at`; when running, the clock goes on from
// there at the host's pace.
void clock_set(const ClockReading& at, bool running);

// Back to the host's clock.
void reset_clock();

}  // namespace kelvarn
