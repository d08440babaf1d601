/*
 * Checks how load_board_settings() turns the numbered lines of PCBOARD.DAT into
 * door_state().board, the colours and com_settings(). Most tests write a file into the hub, start
 * the runtime on C:\PCB, load, and compare the fields. Position alone gives a line its meaning, so
 * the cases also cover comment lines that must not be counted, a file that ends early and an
 * unexpected version line.
 */
#include "runtime/board_settings.h"

#include "devices/serial_link.h"
#include "runtime/door_state.h"
#include "tests/common/runtime_fixture.h"

namespace kelvarn::testing {
namespace {

class BoardSettingsTest : public RuntimeTest {
 protected:
  void load(const std::string& pcboard_dat) {
    hub.write("PCB/PCBOARD.DAT", pcboard_dat);
    start({"NONE", "C:\\PCB"});
    door_state().local_login = false;
    load_board_settings();
  }
  static std::string lines(int from, int to, const std::string& text) {
    std::string out;
    for (int n = from; n <= to; ++n) out += text + "\r\n";
    return out;
  }
};

TEST_F(BoardSettingsTest, TakesTheNamedLines) {
  hub.board.network_node = true;
  hub.board.node_text = "2";
  hub.board.event_enabled = true;
  hub.board.event_time = "04:30";
  hub.board.event_guard = 10;
  hub.board.lines = {
      {52, "COM2"},   {56, "ATH1"},           {57, "Y"},         {78, "-1"},
      {89, "-5 min"}, {96, ".ZIPPED"},        {97, "macro one"}, {106, "macro ten"},
      {116, " 0"},    {113, "04:30 and more"}};
  load(pcboard_dat(hub.board));
  const BoardSettings& b = door_state().board;
  EXPECT_EQ(b.board_sysop_name, "HUB SYSOP");
  EXPECT_EQ(b.users_path, "C:\\PCB\\USERS");
  EXPECT_EQ(b.caller_log_path, "C:\\PCB\\CALLER2");  // node_text appended
  EXPECT_EQ(b.off_hook_command, "ATH1");
  EXPECT_TRUE(b.exit_after_drop);
  EXPECT_EQ(b.keyboard_timeout, 5);  // digits only: -5 reads as 5
  // Four characters are kept, dot included: ".ZIPPED" becomes ".ZIP".
  EXPECT_EQ(b.archive_ext, ".ZIP");
  EXPECT_EQ(b.function_key_macros[0], "macro one");
  EXPECT_EQ(b.function_key_macros[9], "macro ten");
  EXPECT_TRUE(b.event_enabled);
  EXPECT_EQ(b.event_time, "04:30 a");
  EXPECT_EQ(b.event_guard, 10);
  EXPECT_FALSE(b.event_slides);
  EXPECT_EQ(door_state().colours[0], "37;40");
  EXPECT_EQ(com_settings().com_port, 1);
  EXPECT_TRUE(com_settings().cts_ignored);
  EXPECT_EQ(console, "");  // the version line matched
}

TEST_F(BoardSettingsTest, PortOfLine52) {
  // Ports count from zero: COM1 is 0 and COM2 is 1, while -1 means no port.
  const std::pair<const char*, int> cases[] = {{"COM1", 0}, {"COM2", 1}, {"NONE", -1}};
  for (const auto& [line, port] : cases) {
    hub.board.lines = {{52, line}};
    load(pcboard_dat(hub.board));
    EXPECT_EQ(com_settings().com_port, port) << line;
  }
  reset_door_state();  // a local login never has a port
  hub.board.lines = {{52, "COM1"}};
  hub.write("PCB/PCBOARD.DAT", pcboard_dat(hub.board));
  // load() would turn local_login off, so the steps are written out here without that one.
  start({"NONE", "C:\\PCB"});
  load_board_settings();
  EXPECT_EQ(com_settings().com_port, -1);
}

TEST_F(BoardSettingsTest, CommentLinesOnlyBeforeSkippedLinesAndLines1And113) {
  std::string dat = "# comment before line 1\r\n" + std::string(kPcboardVersionLine) +
                    "\r\n" + "#not a comment: the sysop's name\r\n" +
                    "# comment before skipped line 3\r\n" + "skipped 3\r\n" +
                    lines(4, 28, "") + "C:\\PCB\\USERS\r\n" + "C:\\PCB\\CALLER\r\n" +
                    lines(31, 111, "") + "-1\r\n" + "# comment before 113\r\n" +
                    "# and another\r\n" + "03:15\r\n" + "7\r\n";
  load(dat);
  const BoardSettings& b = door_state().board;
  EXPECT_EQ(b.board_sysop_name, "#not a comment: the sysop's name");
  EXPECT_EQ(b.users_path, "C:\\PCB\\USERS");
  EXPECT_EQ(b.caller_log_path, "C:\\PCB\\CALLER");
  EXPECT_TRUE(b.event_enabled);
  EXPECT_EQ(b.event_time, "03:15");
  EXPECT_EQ(b.event_guard, 7);
  EXPECT_EQ(console, "");
}

TEST_F(BoardSettingsTest, FileThatEndsEarlyReadsAsByte26) {
  std::string dat = std::string(kPcboardVersionLine) + "\n" + lines(2, 28, "") +
                    "C:\\PCB\\USERS\n";  // LF line ends, and nothing after line 29
  load(dat);
  const BoardSettings& b = door_state().board;
  EXPECT_EQ(b.users_path, "C:\\PCB\\USERS");
  // Each line past the end reads as the single character 0x1A. Text fields keep it, numbers come
  // out as 0 and flags as false, and a colour joins two such lines with a semicolon.
  EXPECT_EQ(b.caller_log_path, "\x1a");
  EXPECT_EQ(b.node_text, "\x1a");
  EXPECT_EQ(b.keyboard_timeout, 0);
  EXPECT_FALSE(b.network_node);
  EXPECT_FALSE(b.event_enabled);
  EXPECT_EQ(com_settings().com_port, -1);
  EXPECT_EQ(door_state().colours[0], "\x1a;\x1a");
}

TEST_F(BoardSettingsTest, OtherVersionIsOnlyAWarning) {
  hub.board.lines = {{1, "*** PCBoard Version 15.0 data file ***"}};
  load(pcboard_dat(hub.board));
  // The warning names the version line expected, and loading goes on: the users path is still
  // filled in.
  EXPECT_EQ(console, std::string("DOOR not tested with this version of PCBoard!\r\n") +
                         "Expected: " + kPcboardVersionLine + "\r\n");
  EXPECT_EQ(door_state().board.users_path, "C:\\PCB\\USERS");
}

TEST_F(BoardSettingsTest, SevenBitLine) {
  door_state().pcboard.set_graphics_mode('7');
  hub.write("PCB/PCBOARD.DAT", pcboard_dat(hub.board));
  // start() is not called here, so the directory that holds PCBOARD.DAT is set by hand.
  door_state().system_dir = "C:\\PCB";
  load_board_settings();
  EXPECT_TRUE(com_settings().strip_high_bit);
}

}  // namespace
}  // namespace kelvarn::testing
