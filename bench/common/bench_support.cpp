/*
 * Times benchmark runs, makes their scratch directories and reduces repeated samples to a median
 * or a short summary text.
 */
#include "bench/common/bench_support.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace kelvarn {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string make_bench_directory(std::string_view prefix) {
  std::string dir =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX"))
          .string();
  // mkdtemp writes the final name over the X's in place, so dir names a real directory only after
  // it succeeds.
  if (mkdtemp(dir.data()) == nullptr) return "";
  return dir;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  // Sorted 1 2 3 10 gives half = 2 and (2 + 3) / 2 = 2.5.
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

std::string spread(std::vector<double> values, const char* format) {
  if (values.empty()) return "-";
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  char text[128];
  // The format appears three times, so it must consume exactly one double.
  const std::string f = std::string(format) + " / " + format + " / " + format;
  std::snprintf(text, sizeof text, f.c_str(), *low, median(values), *high);
  return text;
}

}  // namespace kelvarn
