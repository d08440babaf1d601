// The door as the BBS starts it: the opening checks, the preparation and the
// termination path, with the exit code, what the caller received, the caller
// log and the BBS's files as written back.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/common/door_process.h"
#include "tests/common/hub_files.h"

namespace kelvarn {
namespace {

using testing::DoorOptions;
using testing::log_entry;
using testing::run_door;

const std::string kName = "Kel\x04varn v4.6";
const std::string kTerminating = "Terminating Door...Returning to PCBoard...\r\n";

std::string opened(const std::string& hhmm = "02:01") {
  return log_entry("      12-22-26 " + hhmm + " " + kName + " Opened.");
}
std::string closed(const std::string& hhmm = "02:01") {
  return log_entry("      12-22-26 " + hhmm + " " + kName + " Closed.");
}

// A run that passes the opening checks goes on into the exchange. The node of
// these tests has nothing to send: it hangs up when the door's receiver starts.
// So they look only at what the opening checks and the preparation did.
const char* const kNothingToSend = testing::kZmodemHeader;

bool opened_and_closed(const std::string& log, const std::string& hhmm = "02:01") {
  return log.rfind(opened(hhmm), 0) == 0 && log.find(closed(hhmm)) != std::string::npos;
}

class DoorRun : public ::testing::Test {
 protected:
  void SetUp() override { hub.install(); }

  DoorOptions at(const std::string& time) {
    DoorOptions options;
    options.clock = "2026-12-22 " + time;
    return options;
  }

  testing::TempHub hub;
};

TEST_F(DoorRun, PreparationEmptiesTheWorkDirectory) {
  hub.write("NET/WORK/OLD.OUT", "stale packet");

  auto r = run_door(hub, at("02:01:00"), kNothingToSend);

  EXPECT_EQ(r.exit_code, 0) << r.local_console;
  EXPECT_EQ(r.caller_received.rfind("\x1b[2J", 0), 0u);
  EXPECT_NE(r.caller_received.find("Welcome to " + kName + ", SAMPLE!\r\n"),
            std::string::npos);
  EXPECT_NE(r.local_console.find("Terminating Door...Returning to PCBoard..."),
            std::string::npos);
  EXPECT_FALSE(hub.exists("NET/WORK/OLD.OUT"));
  EXPECT_TRUE(opened_and_closed(hub.read("PCB/CALLER")));
}

TEST_F(DoorRun, MultiNodeHostUsesTheNodesOwnWorkDirectoryAndCallerLog) {
  hub.board.network_node = true;
  hub.board.node_text = "3";
  hub.caller.node_number = 3;
  hub.install();
  std::filesystem::create_directories(hub.path("NET/WORK3"));
  hub.write("NET/WORK3/OLD.OUT", "stale");
  hub.write("NET/WORK/OTHER.OUT", "node 1's packet");

  auto r = run_door(hub, at("02:01:00"), kNothingToSend);

  EXPECT_EQ(r.exit_code, 0) << r.local_console;
  EXPECT_FALSE(hub.exists("NET/WORK3/OLD.OUT"));
  EXPECT_TRUE(hub.exists("NET/WORK/OTHER.OUT"));
  EXPECT_TRUE(opened_and_closed(hub.read("PCB/CALLER3")));
  EXPECT_FALSE(hub.exists("PCB/CALLER"));
}

TEST_F(DoorRun, MissingGlobalNetEndsTheRunWithoutClearingAnything) {
  hub.remove("NET/GLOBAL.NET");
  hub.write("NET/WORK/KEEP.OUT", "x");
  hub.write("PCB/KEEP.TXT", "the door's current directory");

  auto r = run_door(hub, at("02:01:00"));

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(
      r.caller_received.find("\r\nUnable to Find C:\\NET\\GLOBAL.NET\r\n" + kTerminating),
      std::string::npos)
      << r.caller_received;
  EXPECT_EQ(
      hub.read("PCB/CALLER"),
      log_entry("      12-22-26 02:01 Unable to Find C:\\NET\\GLOBAL.NET") + closed());
  EXPECT_TRUE(hub.exists("NET/WORK/KEEP.OUT"));
  EXPECT_TRUE(hub.exists("PCB/KEEP.TXT"));
}

// A GLOBAL.NET shorter than its record names no work directory: no phase may
// run on what would be an empty one.
TEST_F(DoorRun, ShortGlobalNetEndsTheRunWithoutClearingAnything) {
  hub.write("NET/GLOBAL.NET", testing::global_net({}).substr(0, 100));
  hub.write("NET/WORK/KEEP.OUT", "x");

  auto r = run_door(hub, at("02:01:00"));

  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(
      r.local_console.find("Unable to read C:\\NET\\GLOBAL.NET: not one 498-byte record"),
      std::string::npos)
      << r.local_console;
  EXPECT_EQ(
      hub.read("PCB/CALLER"),
      log_entry("      12-22-26 02:01 Unable to read C:\\NET\\GLOBAL.NET: not one") +
          log_entry("                     498-byte record") + closed());
  EXPECT_TRUE(hub.exists("NET/WORK/KEEP.OUT"));
}

TEST_F(DoorRun, ClosedWindowWithBothEndsOpen) {
  struct Case {
    int fh, fm, uh, um;
    const char* time;
    bool refused;
  } cases[] = {
      {2, 0, 4, 30, "02:00:00", false}, {2, 0, 4, 30, "02:01:00", true},
      {2, 0, 4, 30, "04:29:00", true},  {2, 0, 4, 30, "04:30:00", false},
      {22, 0, 6, 0, "23:59:00", true},  {22, 0, 6, 0, "05:59:00", true},
      {22, 0, 6, 0, "22:00:00", false}, {22, 0, 6, 0, "06:00:00", false},
      {22, 0, 6, 0, "12:00:00", false}, {0, 0, 6, 0, "03:00:00", false},
      {2, 5, 4, 0, "03:00:00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fh) + ":" + std::to_string(c.fm) + " at " + c.time);
    hub.net.closed_from_hour = c.fh;
    hub.net.closed_from_minute = c.fm;
    hub.net.closed_until_hour = c.uh;
    hub.net.closed_until_minute = c.um;
    hub.caller.logon_minute = 0;  // logged on at midnight: the time limit is no issue
    hub.caller.time_allowed = 1440;
    hub.install();
    hub.remove("PCB/CALLER");

    auto r = run_door(hub, at(c.time), kNothingToSend);

    EXPECT_EQ(r.exit_code, 0);
    const std::string refusal =
        "\r\nKelvarn Unavailable Between " + std::to_string(c.fh) + ":" +
        (c.fm < 10 ? "0" : "") + std::to_string(c.fm) + " and " + std::to_string(c.uh) +
        ":" + (c.um < 10 ? "0" : "") + std::to_string(c.um) + "\r\n";
    EXPECT_EQ(r.caller_received.find(refusal + kTerminating) != std::string::npos,
              c.refused)
        << r.caller_received;
    // The refusal is the caller log's reason for the short run.
    const std::string hhmm = std::string(c.time).substr(0, 5);
    const std::string log = hub.read("PCB/CALLER");
    if (c.refused) {
      EXPECT_EQ(log.rfind("      12-22-26 " + hhmm + " Kelvarn Unavailable Between " +
                              std::to_string(c.fh) + ":",
                          0),
                0u)
          << log;
      EXPECT_EQ(log.substr(log.size() - 64), closed(hhmm));
    } else {
      EXPECT_TRUE(opened_and_closed(log, hhmm)) << log;
    }
  }
}

// With no line in use the link reports no carrier, so a local run ends at its
// first wait for a network file, before it is refused as local.
TEST_F(DoorRun, LocalRunsAreNotServed) {
  struct Case {
    const char* what;
    const char* connect_speed;
    bool local_mode;
    const char* first_name;
  } cases[] = {{"caller at the host's keyboard", "Local", false, "SAMPLE"},
               {"LOCAL on the command line", "38400", true, "SYSOP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hub.caller.connect_speed = c.connect_speed;
    hub.install();
    hub.remove("PCB/CALLER");
    const std::string sys_before = hub.read("PCB/PCBOARD.SYS");
    const std::string users_before = hub.read("PCB/USERS");
    DoorOptions options = at("02:01:00");
    if (c.local_mode) options.args.push_back("LOCAL");

    auto r = run_door(hub, options);

    EXPECT_EQ(r.exit_code, 0);
    // Nothing goes down the line for a caller at the host's own keyboard.
    EXPECT_EQ(r.caller_received, "");
    // (The local screen shows the byte 4 of the name as a glyph of its own.)
    EXPECT_NE(r.local_console.find(std::string("varn v4.6, ") + c.first_name + "!"),
              std::string::npos)
        << r.local_console;
    EXPECT_NE(r.local_console.find("Terminating Door...Returning to PCBoard..."),
              std::string::npos);
    EXPECT_EQ(hub.read("PCB/CALLER"), closed());
    EXPECT_EQ(hub.read("PCB/PCBOARD.SYS"), sys_before);
    EXPECT_EQ(hub.read("PCB/USERS"), users_before);
  }
}

TEST_F(DoorRun, EventGuardStopsARunWithTheEventFewerThan15MinutesAway) {
  struct Case {
    const char* event;
    bool aborted;
  } cases[] = {{"02:15", true}, {"02:16", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    hub.board.event_enabled = true;
    hub.board.event_time = c.event;
    hub.install();
    hub.remove("PCB/CALLER");
    const std::string sys_before = hub.read("PCB/PCBOARD.SYS");
    const std::string users_before = hub.read("PCB/USERS");

    auto r = run_door(hub, at("02:01:00"), kNothingToSend);

    EXPECT_EQ(r.exit_code, 0);
    const bool warned = r.caller_received.find(
                            "PCBoard Event Pending Within 15 Minutes.\r\nTerminating " +
                            kName + "\r\n" + kTerminating) != std::string::npos;
    EXPECT_EQ(warned, c.aborted) << r.caller_received;
    const std::string log = hub.read("PCB/CALLER");
    if (c.aborted) {
      EXPECT_EQ(
          log, opened() +
                   log_entry("      12-22-26 02:01 DOOR Aborted Due to Upcoming EVENT.") +
                   closed());
      // The caller is still on line: PCBOARD.SYS goes back as read, apart from
      // the time limit cut to the event (60 - 45) and the minutes left after it.
      std::string sys_expected = sys_before;
      testing::put_int16(sys_expected, 61, 15);
      testing::put_int16(sys_expected, 109, 14);
      EXPECT_EQ(hub.read("PCB/PCBOARD.SYS"), sys_expected);
      EXPECT_EQ(hub.read("PCB/USERS"), users_before);
    } else {
      EXPECT_TRUE(opened_and_closed(log)) << log;
      EXPECT_EQ(log.find("Aborted"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kelvarn
