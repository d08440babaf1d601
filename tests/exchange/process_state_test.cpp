// The one reset of the process state: whatever a test, a fuzz target or an
// earlier run left in any layer's state, reset_process_state puts it back.
#include "platform/process_state.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include "devices/keyboard.h"
#include "devices/screen.h"
#include "devices/serial_link.h"
#include "exchange/roster.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "netfiles/shared_file_wait.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/idle.h"
#include "platform/local_sink.h"
#include "platform/stop_request.h"
#include "runtime/console_hooks.h"
#include "runtime/door_state.h"
#include "support/record_file.h"

namespace kelvarn {
namespace {

bool hook_ran = false;
// Used as the hook, or called from it, wherever a row below installs one. Installed hooks are not
// compared directly; runs() tells them from the default by this flag.
void mark() {
  hook_ran = true;
}
// Whether the hook `call` runs is installed; the flag is cleared first.
std::string runs(const std::function<void()>& call) {
  hook_ran = false;
  call();
  return hook_ran ? "hooked" : "default";
}

// One piece of state to spoil and look at. Observations are strings so that numbers, flags and
// paths fit one table, and observe has to give the same answer twice while nothing changes.
struct StateCase {
  const char* name;
  std::function<void()> dirty;
  std::function<std::string()> observe;
};

// The test resets before and after each row, so rows do not depend on their order. A row must
// change what its own observe returns, or the test stops there.
const StateCase kStates[] = {
    {"clock",
     [] {
       // Only the year is observed, so a clock that moves on between two readings does not upset
       // the comparison.
       clock_set(ClockReading{2001, 2, 3, 4, 5, 6, 0}, false);
     },
     [] { return std::to_string(clock_now().year); }},
    {"drives",
     [] {
       // The variable is gone again before the test resets, so a root still found for Q afterwards
       // can only come from the drive table kept in memory. Were it left set, reading the drives
       // again would bring Q back.
       setenv("KELVARN_DRIVES", "Q=/tmp/kelvarn-q", 1);
       reset_drives();  // read again now, kept after the variable is gone
       drive_root('Q');
       unsetenv("KELVARN_DRIVES");
     },
     [] { return drive_root('Q'); }},
    {"stop_request", [] { request_stop(15); },
     [] { return std::string(stop_requested() ? "stopping" : "running"); }},
    {"idle_waiter", [] { set_idle_waiter(mark); }, [] { return runs(idle_wait); }},
    {"local_sink", [] { set_local_sink([](std::string_view) { mark(); }); },
     [] { return runs([] { local_write(""); }); }},
    {"record_status", [] { set_rec_status(true); },
     [] { return std::string(rec_status() ? "failed" : "sound"); }},
    {"keyboard", [] { keyboard_feed("a"); },
     [] { return std::string(key_ready() ? "key" : "none"); }},
    {"screen", [] { goto_xy(30, 12); },
     [] { return std::to_string(where_x()) + "," + std::to_string(where_y()); }},
    {"serial_link", [] { com_settings().com_port = 1; },
     [] { return std::to_string(com_settings().com_port); }},
    {"door_state", [] { door_state().caller_name = "JO CALLER"; },
     [] { return door_state().caller_name; }},
    {"console_hooks",
     [] {
       ConsoleHooks hooks;
       hooks.flag_files = mark;
       set_console_hooks(hooks);
     },
     [] { return runs(console_flag_files); }},
    {"shared_file_wait",
     [] {
       // The probe takes a path and returns a bool, which mark does not, so a lambda wraps it.
       set_shared_file_probe([](std::string_view) {
         mark();
         return false;
       });
     },
     [] { return runs([] { wait_for_shared_file("CONF.NET"); }); }},
    {"exchange_run", [] { exchange_run().network_directory = "C:\\NET\\"; },
     [] { return exchange_run().network_directory; }},
    {"caller", [] { caller_state().code = "N1"; }, [] { return caller_code(); }},
    {"transfers", [] { transfer_state().oversize = true; },
     [] { return std::string(transfer_state().oversize ? "over" : "within"); }},
    {"conference_table", [] { conference_table().append(ConferenceEntry{}); },
     [] { return std::to_string(conference_table().count()); }},
    {"registry", [] { registry_state().own_record_loaded = true; },
     [] { return std::string(registry_state().own_record_loaded ? "loaded" : "none"); }},
    {"roster", [] { roster_state().directory = "C:\\ROSTER\\"; },
     [] { return roster_state().directory; }},
};

TEST(ProcessState, OneResetPutsEveryLayersStateBack) {
  for (const StateCase& state : kStates) {
    SCOPED_TRACE(state.name);
    // This first reset makes the starting value independent of what earlier tests left behind.
    reset_process_state();
    const std::string at_start = state.observe();
    state.dirty();
    // Without this check, a row whose dirty has no effect would pass whether or not the reset
    // works. A failure ends the whole test, leaving the later rows unchecked.
    ASSERT_NE(state.observe(), at_start) << "the case does not change its state";
    reset_process_state();
    EXPECT_EQ(state.observe(), at_start);
  }
}

// A late reset builds on the others: they are done when it runs.
int plain_state = 0;
// Assigned afresh by each late reset, so a true left by an earlier reset cannot hide a wrong
// order.
bool plain_done_before_late = false;
KELVARN_PROCESS_STATE(test_plain, [] { plain_state = 0; });
KELVARN_PROCESS_STATE_LATE(test_late, [] { plain_done_before_late = plain_state == 0; });

TEST(ProcessState, LateResetsRunAfterTheOthersAndEveryStateIsListed) {
  // If the late reset ran first it would see 1 and store false; after the plain reset it sees 0
  // and stores true.
  plain_state = 1;
  reset_process_state();
  EXPECT_TRUE(plain_done_before_late);
  int listed = 0;
  // Each matching name adds 1: the two states registered above and door_state from another layer
  // make 3, so one missing or repeated name changes the sum.
  for (std::string name : process_state_names())
    listed += name == "test_plain" || name == "test_late" || name == "door_state";
  EXPECT_EQ(listed, 3);
}

}  // namespace
}  // namespace kelvarn
