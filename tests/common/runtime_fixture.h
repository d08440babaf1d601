// A hub in a temp dir mapped as drive C and made the current directory, the
// runtime back at its start values, the local console captured, and a clock
// that moves only when the door waits (each idle slice is 100 ms), so waits of
// minutes pass at once.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/pty.h"
#include "tests/common/hub_files.h"

namespace kelvarn::testing {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A caller who logged on this minute with 60 minutes (the start values of
  // PCBOARD.SYS are blanks, which are no time at all).
  void logged_on();
  // runtime_init with this command line after the program name.
  void start(const std::vector<std::string>& args);
  // From now on everything displayed to the caller is also kept in TRACE.OUT.
  void trace_output();
  std::string traced() const;
  // The clock at a given time, advancing 100 ms with every idle slice.
  void virtual_clock(int hour, int minute, int second);
  // The caller's line: a pseudo-terminal named by KELVARN_COM1, the test
  // holding the caller's end.
  void caller_line();
  // What the caller received (everything that arrives within 200 ms).
  std::string received();
  // The caller log's bytes ("" when there is none).
  std::string caller_log() const;

  TempHub hub;
  std::string console;  // everything written on the local console
  PtyPair line;

 private:
  std::string saved_cwd_;
};

ClockReading clock_at(int year, int month, int day, int hour, int minute, int second,
                      int hundredths = 0);

}  // namespace kelvarn::testing
