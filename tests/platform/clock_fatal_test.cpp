/*
 * Covers two process-wide services: a clock that can be set, frozen or running, and fatal(), which
 * by default writes its line and exits. The clock setting and the handler outlive a test, so the
 * tests that change them reset them.
 */
#include <unistd.h>

#include "gtest/gtest.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/local_sink.h"

namespace kelvarn {
namespace {

TEST(Clock, SetFrozenOrRunningThenReset) {
  ClockReading at;
  at.year = 2026, at.month = 12, at.day = 22, at.hour = 23, at.minute = 59,
  at.second = 59;
  at.hundredths = 50;
  clock_set(at, false);
  usleep(20000);
  ClockReading frozen = clock_now();
  EXPECT_EQ(frozen.year, 2026);
  EXPECT_EQ(frozen.second, 59);
  EXPECT_EQ(frozen.hundredths, 50);
  EXPECT_EQ(frozen.weekday, 2);  // a Tuesday
  clock_set(at, true);
  // From 23:59:59.50, 600 ms lead to 00:00:00.10, so the date has to roll over too.
  usleep(600000);
  ClockReading running = clock_now();  // past midnight by now
  EXPECT_EQ(running.day, 23);
  EXPECT_EQ(running.hour, 0);
  reset_clock();
  EXPECT_GE(clock_now().year, 2024);
}

TEST(Fatal, DefaultWritesTheLineAndExits99) {
  // The block runs in a child process, so this sink never replaces the parent's.
  EXPECT_EXIT(
      {
        set_local_sink(
            [](std::string_view text) { (void)!write(2, text.data(), text.size()); });
        fatal("dos_getmem: can't allocate 100 bytes.");
      },
      ::testing::ExitedWithCode(99), "dos_getmem: can't allocate 100 bytes\\.\r\n");
}

TEST(Fatal, InstalledHandlerGetsTheLine) {
  std::string seen;
  set_fatal_handler([&](std::string_view line) {
    seen = line;
    throw 1;
  });
  EXPECT_THROW(fatal("heap damaged"), int);
  reset_fatal_handler();
  EXPECT_EQ(seen, "heap damaged");
}

}  // namespace
}  // namespace kelvarn
