// How a run ends: the write-back for the BBS after a lost carrier, the fatal
// path of a bad command line, and the quiet end when nobody is logged in.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_handle.h"
#include "tests/common/door_process.h"
#include "tests/common/hub_files.h"

namespace kelvarn {
namespace {

using testing::DoorOptions;
using testing::DoorProcess;
using testing::log_entry;

const std::string kName = "Kel\x04varn v4.6";

DoorOptions at_0201() {
  DoorOptions options;
  options.clock = "2026-12-22 02:01:00";
  return options;
}

// Another door process holds GLOBAL.NET open, so the run waits for it; the
// caller hangs up during the wait. Returns the door's exit code.
int hang_up_during_lock_wait(const testing::TempHub& hub) {
  int held = file_open(hub.path("NET/GLOBAL.NET"), kAccessRead);
  EXPECT_GE(held, 0);
  DoorProcess door(hub, at_0201());
  EXPECT_TRUE(door.wait_for_caller_text("...File Locked...Retrying....\r\n"))
      << door.caller_received();
  door.hang_up();
  int code = door.wait();
  file_close(held);
  return code;
}

TEST(CloseDown, CarrierLostDuringALockWaitSignsTheCallerOff) {
  testing::TempHub hub;
  hub.install();
  const std::string sys_before = hub.read("PCB/PCBOARD.SYS");
  const std::string users_before = hub.read("PCB/USERS");

  EXPECT_EQ(hang_up_during_lock_wait(hub), 0);
  EXPECT_EQ(hub.read("PCB/CALLER"),
            log_entry("      12-22-26 02:01 " + kName + " Closed.") +
                log_entry("      Minutes Used: 1") +
                log_entry("12-22-26 (02:01)  SAMPLE CALLER Off Abnormally") +
                log_entry(std::string(62, '*')));
  // PCBOARD.SYS names nobody any more: blanks from byte 9 on.
  const std::string sys = hub.read("PCB/PCBOARD.SYS");
  EXPECT_EQ(sys.substr(0, 9), sys_before.substr(0, 9));
  EXPECT_EQ(sys.substr(9), std::string(128 - 9, ' '));
  // The USERS record: yesterday's minutes replaced by this call's, the logon
  // time as last time, every other byte as it was; the other record untouched.
  std::string user = users_before.substr(0, 400);
  testing::put_text(user, 87, 6, "261222");
  testing::put_text(user, 93, 5, "02:00");
  testing::put_int16(user, 183, 1);
  EXPECT_EQ(hub.read("PCB/USERS"), user + users_before.substr(400));
}

TEST(CloseDown, AUsersRecordThatCannotBeWrittenBackIsNamedToTheSysop) {
  testing::TempHub hub;
  hub.install();
  // A full disk under the USERS file: every write comes out short.
  std::filesystem::remove(hub.path("PCB/USERS"));
  std::filesystem::create_symlink("/dev/full", hub.path("PCB/USERS"));
  const int held = file_open(hub.path("NET/GLOBAL.NET"), kAccessRead);
  ASSERT_GE(held, 0);
  DoorProcess door(hub, at_0201());
  ASSERT_TRUE(door.wait_for_caller_text("...File Locked...Retrying....\r\n"));
  door.hang_up();
  EXPECT_EQ(door.wait(), 0);
  file_close(held);
  EXPECT_NE(door.local_console().find("Unable to write back "), std::string::npos)
      << door.local_console();
}

TEST(CloseDown, SignOffHandsOverAnEventThatIsDue) {
  testing::TempHub hub;
  hub.board.network_node = true;
  hub.board.node_text = "2";
  hub.board.event_enabled = true;
  hub.board.event_time = "02:01";
  hub.install();
  hub.write("PCB/EVENT.SYS", "maintenance\r\n");

  EXPECT_EQ(hang_up_during_lock_wait(hub), 0);

  const std::string log = hub.read("PCB/CALLER2");
  ASSERT_EQ(log.size(), 6 * 64u) << log;
  EXPECT_EQ(log.substr(2 * 64),
            log_entry("12-22-26 (02:01) (2) SAMPLE CALLER Off Abnormally") +
                log_entry(std::string(62, '*')) +
                log_entry("      Scheduled Event ran at 02:01") +
                log_entry(std::string(62, '*')));
  EXPECT_FALSE(hub.exists("PCB/EVENT.SYS"));
  EXPECT_EQ(hub.read("PCB/EVENT.BAT"), "maintenance\r\n");
}

TEST(CloseDown, OneParameterShowsTheUsageAndEndsThroughTheFatalPath) {
  testing::TempHub hub;
  hub.install();
  DoorOptions options = at_0201();
  options.args = {"NONE"};

  auto r = testing::run_door(hub, options);

  EXPECT_EQ(r.exit_code, 99);
  EXPECT_NE(r.local_console.find("Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]"),
            std::string::npos)
      << r.local_console;
  EXPECT_EQ(hub.read("PCB/$door.err"),
            "12-22-26 02:01 Zevlan Kelvarn door runtime 4.6 (Linux)\r\n"
            " Error:  Invalid command parameters\r\n");
  EXPECT_FALSE(hub.exists("PCB/CALLER"));
  EXPECT_EQ(r.caller_received, "");
}

TEST(CloseDown, PcboardSysNamingNoCallerEndsQuietly) {
  struct Case {
    const char* network_directory;  // its first character is the mode letter
    bool door_bat_deleted;
  } cases[] = {{"C:\\NET\\", false}, {"NET\\", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.network_directory);
    testing::TempHub hub;
    hub.caller.user_record = 0;
    hub.install();
    hub.write("PCB/$DOOR.BAT", "kelvarn\r\n");
    const std::string sys_before = hub.read("PCB/PCBOARD.SYS");
    const std::string users_before = hub.read("PCB/USERS");
    DoorOptions options = at_0201();
    options.args[2] = c.network_directory;

    auto r = testing::run_door(hub, options);

    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.local_console.find("User not logged in or Invalid PCBOARD.SYS!"),
              std::string::npos);
    EXPECT_EQ(hub.exists("PCB/$DOOR.BAT"), !c.door_bat_deleted);
    EXPECT_EQ(hub.read("PCB/PCBOARD.SYS"), sys_before);
    EXPECT_EQ(hub.read("PCB/USERS"), users_before);
    EXPECT_FALSE(hub.exists("PCB/CALLER"));
    EXPECT_EQ(r.caller_received, "");
  }
}

}  // namespace
}  // namespace kelvarn
