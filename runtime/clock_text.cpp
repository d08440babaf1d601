/*
 * Every function formats or counts from a single reading of the clock, so the parts of one result
 * belong to the same moment. Two calls may fall on either side of a minute or of midnight; text
 * that must agree has to come from one call.
 */
#include "runtime/clock_text.h"

#include "platform/clock.h"
#include "support/time_slice.h"

namespace kelvarn {

std::string two_digits(int n) {
  // The second remainder drops the hundreds: the year 2024 arrives as 124 and gives "24".
  return {char('0' + n / 10 % 10), char('0' + n % 10)};
}

std::string day_text() {
  return two_digits(clock_now().day);
}
std::string month_text() {
  return two_digits(clock_now().month);
}
std::string year_text() {
  return two_digits(clock_now().year - 1900);
}

std::string date_text() {
  ClockReading now = clock_now();
  return two_digits(now.month) + "-" + two_digits(now.day) + "-" +
         two_digits(now.year - 1900);
}

std::string time_text() {
  ClockReading now = clock_now();
  return two_digits(now.hour) + ":" + two_digits(now.minute);
}

std::string date_code() {
  ClockReading now = clock_now();
  return two_digits(now.year - 1900) + two_digits(now.month) + two_digits(now.day);
}

std::string date_code_text(std::string_view code) {
  std::string c(code);
  // Padding a short code keeps substr in range; "240315" becomes "03-15-24".
  c.resize(6, ' ');
  return c.substr(2, 2) + "-" + c.substr(4, 2) + "-" + c.substr(0, 2);
}

std::int32_t seconds_of_day() {
  ClockReading now = clock_now();
  return now.hour * 3600 + now.minute * 60 + now.second;
}

std::int32_t millis_of_day() {
  ClockReading now = clock_now();
  return now.hour * 3600000 + now.minute * 60000 + now.second * 1000 +
         now.hundredths * 10;
}

std::int16_t minutes_of_day() {
  ClockReading now = clock_now();
  return std::int16_t(now.hour * 60 + now.minute);
}

void delay_ms(std::int32_t ms) {
  std::int32_t start = millis_of_day();
  std::int32_t end = start + ms;
  for (;;) {
    give_up_slice();
    std::int32_t now = millis_of_day();
    // The clock restarts at midnight: a 3000 ms wait begun at 86399000 would end at 86402000,
    // which no reading reaches, so a reading below the start also ends it.
    if (now > end || now < start) return;
  }
}

}  // namespace kelvarn
