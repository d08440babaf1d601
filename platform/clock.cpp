/*
 * Answers the date and time from the host's clock, or from a time set by the caller. The setting
 * lives in one shared state, which clock_set fills, clock_now reads and reset_clock clears. Both
 * sources end in reading_of, which breaks the seconds down as local time.
 */
#include "platform/clock.h"

#include <time.h>

#include "platform/process_state.h"

namespace kelvarn {

namespace {

struct ClockState {
  bool set = false;
  bool running = false;
  struct timespec at = {};         // the set time as host time
  struct timespec set_since = {};  // monotonic time when it was set
};

ClockState& state() {
  static ClockState s;
  return s;
}

ClockReading reading_of(const struct timespec& ts) {
  struct tm tm = {};
  time_t seconds = ts.tv_sec;
  localtime_r(&seconds, &tm);
  ClockReading r;
  r.year = tm.tm_year + 1900;
  r.month = tm.tm_mon + 1;
  r.day = tm.tm_mday;
  r.hour = tm.tm_hour;
  r.minute = tm.tm_min;
  r.second = tm.tm_sec;
  r.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  r.weekday = tm.tm_wday;
  return r;
}

}  // namespace

ClockReading clock_now() {
  const ClockState& s = state();
  struct timespec now;
  if (!s.set) {
    clock_gettime(CLOCK_REALTIME, &now);
    return reading_of(now);
  }
  now = s.at;
  if (s.running) {
    struct timespec mono;
    clock_gettime(CLOCK_MONOTONIC, &mono);
    // The nanosecond difference can be negative, so all is summed before the split: set at .90
    // when the monotonic clock showed 5.80 and read at 7.10, it gives 2 - 0.70 + 0.90 = 2.20
    // seconds.
    long long ns = (mono.tv_sec - s.set_since.tv_sec) * 1000000000LL +
                   (mono.tv_nsec - s.set_since.tv_nsec) + now.tv_nsec;
    now.tv_sec += ns / 1000000000LL;
    now.tv_nsec = ns % 1000000000LL;
  }
  return reading_of(now);
}

void clock_set(const ClockReading& at, bool running) {
  struct tm tm = {};
  tm.tm_year = at.year - 1900;
  tm.tm_mon = at.month - 1;
  tm.tm_mday = at.day;
  tm.tm_hour = at.hour;
  tm.tm_min = at.minute;
  tm.tm_sec = at.second;
  // Leaves it to mktime whether daylight saving applies on that date; 0 would claim standard time.
  tm.tm_isdst = -1;
  ClockState& s = state();
  s.at.tv_sec = mktime(&tm);
  s.at.tv_nsec = at.hundredths * 10000000L;
  s.set = true;
  s.running = running;
  clock_gettime(CLOCK_MONOTONIC, &s.set_since);
}

void reset_clock() {
  state() = ClockState();
}
KELVARN_PROCESS_STATE(clock, reset_clock);

}  // namespace kelvarn
