// The door armed by KELVARN_FAULT (or its short form KELVARN_KILL_AT_WRITE) dies
// by SIGKILL just before that file write, as a door killed there would: what it
// wrote before stays, the rest never happens.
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
    const char* variable;  // nullptr: none set
    const char* value;
    int exit_code;
    std::size_t log_entries;  // 64-byte entries of the caller log
  } cases[] = {{nullptr, nullptr, 0, 1},
               {"KELVARN_KILL_AT_WRITE", "1", 128 + SIGKILL, 0},
               {"KELVARN_KILL_AT_WRITE", "2", 128 + SIGKILL, 1},
               {"KELVARN_KILL_AT_WRITE", "0", 0, 1},
               {"KELVARN_KILL_AT_WRITE", "9999", 0, 1},
               {"KELVARN_FAULT", "write:1:kill", 128 + SIGKILL, 0},
               {"KELVARN_FAULT", "write:2:kill", 128 + SIGKILL, 1},
               // A malformed setting stops the door before it does anything.
               {"KELVARN_FAULT", "write:first:kill", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable ? std::string(c.variable) + "=" + c.value : "unset");
    hub.install();
    hub.write("PCB/CALLER", "");
    testing::DoorOptions options;
    if (c.variable) options.env = {{c.variable, c.value}};
    const testing::DoorResult r = testing::run_door(hub, options);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.local_console;
    EXPECT_EQ(hub.read("PCB/CALLER").size(), 64 * c.log_entries)
        << hub.read("PCB/CALLER");
  }
}

}  // namespace
}  // namespace kelvarn
