/*
 * Drives door_open() against a simulated board directory and checks the door state, com settings
 * and files it leaves. A test shapes hub's caller, board and users, writes them to disk with
 * hub.install(), passes the command line to start() and only then calls door_open(). The runs
 * meant to end the process go through EXPECT_EXIT: they happen in a child, so their file changes
 * can be checked afterwards but their changes to memory cannot.
 */
#include "runtime/door_open.h"

#include "devices/serial_link.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "tests/common/runtime_fixture.h"

namespace kelvarn::testing {
namespace {

class DoorOpen : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // Pins the time to 02:01:00. The logon minute 121, the text "02:01", the trace header and the
    // 59 minutes to a 03:00 event all follow from it.
    virtual_clock(2, 1, 0);
  }
  // A missing error file reads as "", so a test can compare with "" to show that nothing was
  // reported.
  std::string door_err() const {
    return hub.exists("$door.err") ? hub.read("$door.err") : "";
  }
};

TEST_F(DoorOpen, CommandLineNamesFilesAndModeLetter) {
  struct Case {
    std::vector<std::string> args;
    const char* system_dir;
    const char* pcboard_sys;
    const char* door_bat;
    char mode;
  };
  const Case cases[] = {
      {{"NONE", "C:\\PCB"}, "C:\\PCB", "C:\\PCB\\PCBOARD.SYS", "C:\\PCB\\$DOOR.BAT", '-'},
      {{"NONE", "C:\\"}, "C:", "C:\\PCBOARD.SYS", "C:\\$DOOR.BAT", '-'},
      {{"NONE", "C:\\PCB\\", "C:\\NET\\"},
       "C:\\PCB\\",
       "C:\\PCB\\PCBOARD.SYS",
       "C:\\PCB\\$DOOR.BAT",
       'C'},
      {{"NONE", "C:\\PCB", "g"},
       "C:\\PCB",
       "C:\\PCB\\PCBOARD.SYS",
       "C:\\PCB\\$DOOR.BAT",
       'g'},
  };
  for (const Case& c : cases) {
    // These fields are filled by start() alone; door_open() is not needed for them.
    start(c.args);
    const DoorState& s = door_state();
    EXPECT_EQ(s.system_dir, c.system_dir);
    EXPECT_EQ(s.pcboard_sys_path, c.pcboard_sys);
    EXPECT_EQ(s.door_bat_path, c.door_bat);
    EXPECT_EQ(s.mode_letter, c.mode);
  }
}

TEST_F(DoorOpen, LocalIsOnlyTheLastParameterInCapitals) {
  hub.caller.connect_speed = "Local";  // no serial traffic either way
  hub.install();
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"NONE", "C:\\PCB", "C:\\NET\\", "LOCAL"}, true},
      {{"NONE", "C:\\PCB", "local"}, false},
      {{"NONE", "C:\\PCB", "LOCAL", "C:\\PKZIP\\"}, false},
  };
  for (const auto& [args, local] : cases) {
    start(args);
    door_open();
    EXPECT_EQ(door_state().local_mode, local) << args.back();
  }
}

TEST_F(DoorOpen, LocalModeDefaults) {
  start({"NONE", "C:\\PCB", "C:\\NET\\", "LOCAL"});
  // The result is not a success flag. It tells whether the event falls within the caller's time,
  // as the last test here shows, so false is the normal answer.
  EXPECT_FALSE(door_open());
  const DoorState& s = door_state();
  // LOCAL overrides the mode letter: the third parameter alone would have given 'C'.
  EXPECT_EQ(s.mode_letter, 'K');
  EXPECT_EQ(s.caller_name, "SYSOP");
  EXPECT_EQ(s.caller_first_name, "SYSOP");
  EXPECT_EQ(s.baud_text, "Local");
  EXPECT_TRUE(s.local_login);
  EXPECT_FALSE(s.graphics);
  EXPECT_EQ(s.pcboard.time_allowed(), 120);
  EXPECT_EQ(s.pcboard.logon_minute(), 2 * 60 + 1);
  EXPECT_EQ(s.pcboard.logon_time(), "02:01");
  EXPECT_EQ(s.pcboard.user_record(), 1);
  EXPECT_EQ(s.pcboard.caller_alarm_flag(), "-1");
  EXPECT_EQ(com_settings().com_port, -1);
  // Record numbers count from 1, so user record 1 is hub.users[0].
  EXPECT_EQ(std::string(s.user.bytes().begin(), s.user.bytes().end()), hub.users[0]);
  EXPECT_EQ(s.program_name, "Zevlan");
}

TEST_F(DoorOpen, LocalGraphicsGivesTheLocalCallerColour) {
  // Apart from the shorter command line, this setting is the only difference from
  // LocalModeDefaults, where graphics comes out false. It has to be set before install() writes
  // the files.
  hub.board.lines = {{5, "-1"}};
  hub.install();
  start({"NONE", "C:\\PCB", "LOCAL"});
  door_open();
  EXPECT_TRUE(door_state().graphics);
  EXPECT_EQ(door_state().pcboard.graphics_mode(), 'Y');
}

TEST_F(DoorOpen, RemoteCallerFromTheBbsFiles) {
  hub.caller.full_name = "ANNA MARIA LUISA OF THE NORTHERN";  // cut to 25 in the file
  hub.caller.first_name = "ANNA";
  hub.caller.user_record = 2;
  hub.caller.graphics_mode = 'Y';
  hub.install();
  // The pseudo-terminal has to exist before door_open() brings up the link for a remote caller.
  caller_line();
  start({"NONE", "C:\\PCB", "C:\\NET\\"});
  door_open();
  const DoorState& s = door_state();
  EXPECT_FALSE(s.local_login);
  // The cut falls inside the last word: "ANNA MARIA LUISA OF THE " is 24 characters, which leaves
  // room for the N alone.
  EXPECT_EQ(s.caller_name, "ANNA MARIA LUISA OF THE N");
  EXPECT_EQ(s.caller_first_name, "ANNA");
  EXPECT_EQ(s.baud_text, "38400");
  EXPECT_TRUE(s.graphics);
  EXPECT_EQ(s.mode_letter, 'C');
  EXPECT_EQ(std::string(s.user.bytes().begin(), s.user.bytes().end()), hub.users[1]);
  EXPECT_FALSE(s.dropped);
  display("hello");
  // Output has to leave the link before the other end is read, or received() could come up short.
  com_drain();
  EXPECT_EQ(received(), "hello");
}

TEST_F(DoorOpen, ConfigurationLineChoosesTheLinkMode) {
  struct Case {
    const char* line;
    bool bios_mode;
    bool local_display;
  };
  // Both "irq 4" and "H" leave BIOS mode off, "p" is the one case that turns the local display
  // off, and an empty line acts like "BIOS".
  const Case cases[] = {{"irq 4", false, true},
                        {"H", false, true},
                        {"p", true, false},
                        {"BIOS", true, true},
                        {"", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The link setting is the first line of the file that the first parameter names, here in place
    // of NONE.
    hub.write("ZEV.CNF", std::string(c.line) + "\r\nI\r\n");
    caller_line();
    start({"C:\\ZEV.CNF", "C:\\PCB"});
    door_open();
    EXPECT_EQ(com_settings().bios_mode, c.bios_mode);
    EXPECT_EQ(com_settings().local_display, c.local_display);
    // Each turn opens its own link and pseudo-terminal, so both are released before the next one;
    // the link goes first, while its line still exists.
    com_reset();
    pty_close(&line);
  }
}

TEST_F(DoorOpen, DebugTraceOfANetworkNode) {
  hub.board.network_node = true;
  hub.board.node_text = "3";
  hub.install();
  // Set before door_open(), which starts the trace, and unset again below so that later tests in
  // this process do not trace as well.
  setenv("ZEVDEBUG", "on", 1);
  start({"NONE", "C:\\PCB", "LOCAL"});
  door_open();
  display("text");
  unsetenv("ZEVDEBUG");
  // The node text "3" goes into the file name. A header with date, time, speed and caller comes
  // first, then the displayed text follows unchanged.
  EXPECT_EQ(hub.read("DEBUG3.OUT"), "12-22-26 02:01 (Local) SYSOP\r\ntext");
}

TEST_F(DoorOpen, NoCallerEndsQuietlyWithCodeZero) {
  hub.caller.user_record = 0;  // "  "
  hub.install();
  for (const char* third : {"", "N", "R", "C:\\NET\\", "g"}) {
    SCOPED_TRACE(third);
    // Written anew on each turn, because the child may have deleted the file left by the turn
    // before.
    hub.write("PCB/$DOOR.BAT", "old\r\n");
    std::vector<std::string> args = {"NONE", "C:\\PCB"};
    if (*third) args.push_back(third);
    start(args);
    EXPECT_EXIT(door_open(), ::testing::ExitedWithCode(0), "");
    // Only modes '-', 'N' and 'R' delete $DOOR.BAT when there is no caller. "C:\NET\" (mode 'C')
    // and "g" must leave it in place.
    char mode = *third ? third[0] : '-';
    EXPECT_EQ(hub.exists("PCB/$DOOR.BAT"), !(mode == '-' || mode == 'N' || mode == 'R'));
  }
  EXPECT_EQ(caller_log(), "");
  EXPECT_EQ(door_err(), "");
}

TEST_F(DoorOpen, MinusOneAlsoMeansNoCaller) {
  std::string sys = pcboard_sys(hub.caller);
  // The record number takes the two bytes at offset 23. They are patched in the finished bytes,
  // and the file is written directly, since hub.install() would build it again from hub.caller.
  sys.replace(23, 2, "-1");
  hub.write("PCB/PCBOARD.SYS", sys);
  start({"NONE", "C:\\PCB"});
  EXPECT_EXIT(door_open(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DoorOpen, FailuresEndTheRunWithCode99) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int user_record;
    const char* message;
  };
  const Case cases[] = {
      {"one parameter", {"NONE"}, 1, "Error:  Invalid command parameters"},
      {"past the end of USERS",
       {"NONE", "C:\\PCB"},
       3,
       "Error: Error reading USER record"},
      {"no PCBOARD.SYS",
       {"NONE", "C:\\NOWHERE"},
       1,
       "Error: Can't open: C:\\NOWHERE\\PCBOARD.SYS"},
      {"no configuration file",
       {"C:\\MISSING.CNF", "C:\\PCB"},
       1,
       "Error: Can't open: C:\\MISSING.CNF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Error entries are appended, so a message left by an earlier row could satisfy the search
    // below.
    hub.remove("$door.err");
    hub.caller.user_record = c.user_record;
    // With a local speed these runs need no pseudo-terminal, and a row fails for its own reason
    // rather than for the line.
    hub.caller.connect_speed = "Local";
    hub.install();
    start(c.args);
    EXPECT_EXIT(door_open(), ::testing::ExitedWithCode(99), "");
    // The line ends on both sides pin the message as a whole line, set in by one blank.
    EXPECT_NE(door_err().find(std::string("\r\n ") + c.message + "\r\n"),
              std::string::npos)
        << door_err();
  }
}

TEST_F(DoorOpen, UsersFileWithoutTheRecordIsAnError) {
  hub.users.clear();  // local mode reads record 1
  hub.install();
  start({"NONE", "C:\\PCB", "LOCAL"});
  EXPECT_EXIT(door_open(), ::testing::ExitedWithCode(99), "");
  EXPECT_NE(door_err().find(" Error: Error reading USER record\r\n"), std::string::npos);
}

TEST_F(DoorOpen, ResultTellsWhetherTheEventFallsWithinTheCallersTime) {
  hub.board.event_enabled = true;
  hub.board.event_time = "03:00";
  hub.install();
  start({"NONE", "C:\\PCB", "LOCAL"});
  EXPECT_TRUE(door_open());
  // From 02:01 to 03:00 is 59 minutes, so the 120 allowed minutes are cut by 61 and 59 remain.
  EXPECT_EQ(door_state().pcboard.time_allowed(), 120 - (120 - 59));
}

}  // namespace
}  // namespace kelvarn::testing
