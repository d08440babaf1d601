// What every benchmark program needs: a wall-clock timer and a scratch
// directory on the same disk as the temp files the door would use.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarn {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start);

// A new directory under the system's temp directory, named from `prefix`;
// "" when it cannot be made.
std::string make_bench_directory(std::string_view prefix);

// The median of `values` (0 when there are none).
double median(std::vector<double> values);

// min, median and max of `values` as "min / median / max" with `format`.
std::string spread(std::vector<double> values, const char* format = "%.2f");

}  // namespace kelvarn
