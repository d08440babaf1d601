#include "bench/common/bench_support.h"

#include <stdlib.h>

#include <filesystem>

namespace kelvarn {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string make_bench_directory(std::string_view prefix) {
  std::string dir =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX"))
          .string();
  if (mkdtemp(dir.data()) == nullptr) return "";
  return dir;
}

}  // namespace kelvarn
