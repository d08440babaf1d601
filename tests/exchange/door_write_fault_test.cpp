// The door armed by KELVARN_KILL_AT_WRITE dies by SIGKILL just before that
// file write, as a door killed there would: what it wrote before stays, the
// rest never happens.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/common/door_process.h"
#include "tests/common/hub_files.h"

namespace kelvarn {
namespace {

TEST(DoorWriteFault, TheDoorDiesAtTheArmedWriteAndOnlyThere) {
  testing::TempHub hub;
  hub.caller.connect_speed = "Local";  // refused at once: a short run
  struct Case {
    const char* variable;  // nullptr: unset
    int exit_code;
    std::size_t log_entries;  // 64-byte entries of the caller log
  } cases[] = {{nullptr, 0, 1},
               {"1", 128 + SIGKILL, 0},
               {"2", 128 + SIGKILL, 1},
               {"0", 0, 1},
               {"9999", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : "unset");
    hub.install();
    hub.write("PCB/CALLER", "");
    testing::DoorOptions options;
    if (c.variable) options.env = {{"KELVARN_KILL_AT_WRITE", c.variable}};
    const testing::DoorResult r = testing::run_door(hub, options);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.local_console;
    EXPECT_EQ(hub.read("PCB/CALLER").size(), 64 * c.log_entries)
        << hub.read("PCB/CALLER");
  }
}

}  // namespace
}  // namespace kelvarn
