/*
 * Builds an archive of empty members with libzip and times zip_extract on it at two sizes ten
 * times apart, so the two printed times per member can be compared directly. The archive is
 * written by host path and read back through drive C, so the caller must have mapped that drive to
 * dir.
 */
#include "bench/packet_zip/many_members.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/common/bench_support.h"
#include "exchange/zip_reader.h"

namespace kelvarn {

namespace {

namespace fs = std::filesystem;

// An archive of `count` empty stored members M0000001, M0000002, ...
bool write_empty_members(const std::string& path, int count) {
  int error = 0;
  // Truncating matters if an archive is already there: its members would clash with the same names
  // added again.
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) return false;
  char name[16];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(name, sizeof name, "M%07d", i);
    zip_source_t* empty = zip_source_buffer(zip, nullptr, 0, 0);
    const zip_int64_t at = zip_file_add(zip, name, empty, 0);
    if (at < 0 || zip_set_file_compression(zip, at, ZIP_CM_STORE, 0) != 0) {
      zip_source_free(empty);
      zip_discard(zip);
      return false;
    }
  }
  // libzip writes the archive out only on closing, so this result decides success.
  return zip_close(zip) == 0;
}

}  // namespace

bool bench_many_members(const std::string& dir) {
  for (const int count : {6500, 65000}) {
    const std::string packet = dir + "/MANY.OUT";
    fs::remove_all(dir + "/MANY");
    fs::create_directories(dir + "/MANY");
    if (!write_empty_members(packet, count)) return false;
    const auto start = Clock::now();
    if (zip_extract("C:\\MANY.OUT", "C:\\MANY\\", {}) != 0) return false;
    const double seconds = seconds_since(start);
    std::printf("unpack  %6.3f s  %5d empty members, %.1f us each\n", seconds, count,
                seconds / count * 1e6);
  }
  fs::remove_all(dir + "/MANY");
  fs::remove(dir + "/MANY.OUT");
  return true;
}

}  // namespace kelvarn
