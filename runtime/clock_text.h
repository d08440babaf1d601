// Clock texts for the caller log and the screens, and the door's waits. All
// read the one clock of platform/clock.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarn {

std::string two_digits(int n);  // tens digit (n div 10 mod 10), units digit
std::string day_text();
std::string month_text();
std::string year_text();  // last two digits of the year
std::string date_text();  // MM-DD-YY
std::string time_text();  // HH:MM, 24-hour
std::string date_code();  // YYMMDD
// A YYMMDD code as MM-DD-YY.
std::string date_code_text(std::string_view code);

std::int32_t seconds_of_day();
std::int32_t millis_of_day();  // to the hundredth of a second
std::int16_t minutes_of_day();

// Waits ms milliseconds, giving the time slice away at least once; ends early
// when midnight passes.
void delay_ms(std::int32_t ms);

}  // namespace kelvarn
