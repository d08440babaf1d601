// The harness of the fuzz targets: a temporary hub mapped as drive C with the
// run state of one exchange, the caller already gone from the line (so that no
// prompt waits), and a check that a phase wrote nothing outside the files it
// may write. Everything lives below a sentinel directory of the process, which
// is also its current directory; a file left there is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/hub_files.h"

namespace kelvarn::fuzzing {

// Thrown where the door would end the run and the process (door_close): the
// target goes on with the next input.
struct RunEnded {};

class FuzzHub {
 public:
  FuzzHub();
  ~FuzzHub();
  FuzzHub(const FuzzHub&) = delete;
  FuzzHub& operator=(const FuzzHub&) = delete;

  testing::TempHub hub;

  // Writes the hub's fixture files and takes the run's settings from them.
  void install();

  // Remembers every file below the hub's root.
  void snapshot();

  // Runs a phase of the exchange; false when it ended the run.
  bool run(const std::function<void()>& phase);

  // Aborts when a file outside `writable` (names below the root, a name
  // ending in '/' standing for everything below it) appeared, vanished or
  // changed since the snapshot, or when anything but the hub was left in the
  // sentinel directory.
  void check_writes(const std::vector<std::string>& writable) const;

  // Everything the local console showed in this run.
  const std::string& console() const { return console_; }

 private:
  std::map<std::string, std::string> files_;
  std::string console_;
};

// A BBS.NET of records that carry only these codes.
std::string registry_of(const std::vector<std::string>& codes);

// Every file below `root`, by its name below it, with its bytes.
std::map<std::string, std::string> files_below(const std::string& root);

// Aborts with the text on standard error: a finding of the target.
[[noreturn]] void finding(std::string_view what);

}  // namespace kelvarn::fuzzing
