#include "console/status_line.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "devices/screen.h"
#include "runtime/close_down.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "runtime/fatal_error.h"
#include "tests/console/console_fixture.h"

namespace kelvarn::testing {
namespace {

// Columns from..to (from 1) of a screen line.
std::string cols(int line, int from, int to) {
  // Columns count from 1 and substr from 0, and both ends are included: cols(24, 61, 80) takes 20
  // characters from index 60.
  return screen_line_text(line).substr(std::size_t(from - 1), std::size_t(to - from + 1));
}

class StatusLine : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    DoorState& s = door_state();
    s.program_name = "Zevlan";
    s.baud_text = "2400";
    s.caller_name = "ANNA BERG";
    PcboardSys& p = s.pcboard;
    p.set_logon_time("01:55");
    p.set_sysop_flag(' ');
    p.set_conference(3);
    p.set_printer_flag(" 0");
    p.set_page_bell_flag("-1");
    p.set_caller_alarm_flag("-1");
    UserRecord& u = s.user;
    put(u, 25, "OSLO, NORWAY            ");
    put(u, 49, "SECRETWORD  ");
    put(u, 61, "555-123-4567 ");
    put(u, 74, "555-765-4321 ");
    put(u, 87, "261130");
    u.bytes()[107] = 110;
    // The count is stored low byte first: 0x2c + 0x01 * 256 = 44 + 256 = 300.
    u.bytes()[108] = 0x2c, u.bytes()[109] = 0x01;  // 300 times on
    u.bytes()[111] = 12;
    u.bytes()[113] = 34;
    put(u, 123, "First comment", 30);
    put(u, 153, "Second comment", 30);
    put(u, 185, "271231");
    // 2048.0 and 5120.0 bytes as MBF doubles: 2k up, 5k down.
    const std::uint8_t up[8] = {0, 0, 0, 0, 0, 0, 0x00, 0x8c};
    // The last byte is the exponent, and the one before it holds the sign and the top mantissa
    // bits below an implied 1. 0x8d gives 2^(141 - 129) = 4096 and 0x20 adds a quarter, so 5120;
    // 0x8c without extra bits gives 2^11 = 2048.
    const std::uint8_t down[8] = {0, 0, 0, 0, 0, 0, 0x20, 0x8d};
    // Down goes before up here, the reverse of the counts above, where 12 up is at byte 111 and 34
    // down at 113.
    std::copy(down, down + 8, u.bytes().begin() + 208);
    std::copy(up, up + 8, u.bytes().begin() + 216);
  }
  // A blank-padded text field.
  static void put(UserRecord& u, std::size_t at, std::string_view text,
                  std::size_t width = 0) {
    // A width below the text's length never cuts the text. The first comment grows from 13
    // characters to 30 and so fills bytes 123 to 152, just up to the second.
    std::string field(text);
    field.resize(std::max(width, field.size()), ' ');
    std::copy(field.begin(), field.end(), u.bytes().begin() + long(at));
  }
};

TEST_F(StatusLine, NormalDisplayAtItsColumns) {
  status_start();
  std::string line24 = screen_line_text(24);
  EXPECT_EQ(line24.substr(0, 40), " (2400) ANNA BERG - OSLO, NORWAY        ");
  // Column 73, between the two times, belongs to the sysop flag, blank here: the logon time takes
  // 68 to 72 and the virtual clock's 02:01 takes 74 to 78.
  EXPECT_EQ(cols(24, 61, 80), "Zevlan 01:55 02:01  ");
  EXPECT_EQ(cols(25, 1, 63),
            " (11-30-26)  #On=300  Sec3=110  Up=12/2k  Dn=34/5k  (BA)       ");
  EXPECT_EQ(cols(25, 64, 80), "F 0 (Home)=Help  ");  // F: the fixture's trace
  EXPECT_EQ(screen_attr_at(1, 24), kAttrReverse);
  EXPECT_EQ(screen_attr_at(73, 24), kAttrBlink);  // the sysop flag
  EXPECT_EQ(screen_attr_at(79, 25), kAttrReverse);
  EXPECT_EQ(window_bottom(), 23);
  EXPECT_EQ(where_y(), 23);
  EXPECT_TRUE(door_state().status_line_shown);
}

// The flags hold text, "-1" for on and " 0" for off. The caller alarm is still on from SetUp, so
// printer on and bell off gives (PA).
TEST_F(StatusLine, NormalDisplayShowsTheToggles) {
  DoorState& s = door_state();
  s.pcboard.set_printer_flag("-1");
  s.pcboard.set_page_bell_flag(" 0");
  s.pcboard.set_sysop_flag('X');
  s.printer_echo = true;
  s.debug_trace = true;
  s.credit_rate = '7';
  status_draw(kStatusNormal);
  EXPECT_NE(screen_line_text(25).find("(PA)"), std::string::npos);
  // P and F are packed to the left in columns 64 and 65: F alone stands in 64, as in the normal
  // display above, and moves to 65 when P is on. The credit rate keeps column 66.
  EXPECT_EQ(cols(25, 64, 67), "PF7 ");
  EXPECT_EQ(screen_char_at(73, 24), 'X');
}

TEST_F(StatusLine, NetworkNodeNumberInNormalAttribute) {
  door_state().board.network_node = true;
  door_state().board.node_text = "4";
  status_draw(kStatusNormal);
  // The node number and a blank take two columns, so the baud rate opens in column 3 instead of 2
  // and the reverse attribute starts there.
  EXPECT_EQ(cols(24, 1, 10), "4 (2400) A");
  EXPECT_EQ(screen_attr_at(1, 24), kAttrNormal);
  EXPECT_EQ(screen_attr_at(2, 24), kAttrNormal);
  EXPECT_EQ(screen_attr_at(3, 24), kAttrReverse);
}

TEST_F(StatusLine, HelpDisplay) {
  status_draw(kStatusHelp);
  EXPECT_EQ(
      screen_line_text(24),
      "  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v4.6"
      "      ");
  EXPECT_EQ(
      screen_line_text(25),
      "  F3=Print   F4=Page   F5=Shell   F7=Alarm   F8=Logoff   F9=Display  F10=Chat   ");
}

TEST_F(StatusLine, ConferenceFlagsStandUnderTheirDigits) {
  DoorState& s = door_state();
  s.board.highest_conference = 5;
  s.user.bytes()[193] = 0b100101;  // conferences 0, 2 and 5
  s.user.bytes()[194] = 0xff;      // beyond the highest: not shown
  status_draw(kStatusConferences);
  EXPECT_EQ(cols(24, 15, 57), "(M123456789012345678901234567890123456789) ");
  EXPECT_EQ(cols(25, 1, 22), "  MBase Areas: X X  X ");
  // Bit n of byte 193 stands in column 16 + n, under the M or digit above it: bits 0, 2 and 5 give
  // columns 16, 18 and 21.
  for (int column : {16, 18, 21}) EXPECT_EQ(screen_char_at(column, 25), 'X');
  EXPECT_EQ(screen_char_at(16, 24), 'M');
  EXPECT_EQ(screen_char_at(18, 24), '2');
  EXPECT_EQ(screen_char_at(21, 24), '5');
  EXPECT_EQ(cols(25, 22, 80), std::string(59, ' '));
}

TEST_F(StatusLine, CallerDetailsHideThePassword) {
  status_draw(kStatusCaller);
  // The mask covers the full field of 12, although the word set in SetUp has 10 letters, so its
  // length doesn't show either.
  EXPECT_EQ(cols(24, 1, 66),
            "  555-123-4567  /  555-765-4321   E/D: 271231  P/W: ************  ");
  EXPECT_EQ(screen_line_text(24).find("SECRET"), std::string::npos);
  EXPECT_EQ(cols(25, 1, 60),
            "  C1: First comment                    C2: Second comment   ");
}

TEST_F(StatusLine, AKindLeavesNothingOfTheKindBefore) {
  status_draw(kStatusNormal);
  status_draw(kStatusConferences);
  // The conference line ends at column 57 while the normal one runs on to 78, so the program name
  // and times would stay here if a redraw didn't blank the rest.
  EXPECT_EQ(cols(24, 58, 80), std::string(23, ' '));
  // A long name and baud text push the line towards its end. Column 80 has to stay blank, since a
  // character written there moves the cursor on and can scroll the window.
  door_state().caller_name = std::string(30, 'N');
  door_state().baud_text = "115200";
  for (int kind : {kStatusNormal, kStatusHelp, kStatusConferences, kStatusCaller}) {
    status_draw(kind);
    EXPECT_EQ(screen_char_at(80, 24), ' ') << kind;
    EXPECT_EQ(screen_char_at(80, 25), ' ') << kind;
    EXPECT_EQ(screen_line_text(1), std::string(80, ' ')) << "nothing scrolled";
  }
}

TEST_F(StatusLine, TextScrollsAboveTheStatusLines) {
  status_start();
  std::string line24 = screen_line_text(24), line25 = screen_line_text(25);
  for (int i = 1; i <= 40; ++i) display_line("text line " + std::to_string(i));
  display("last");
  EXPECT_EQ(screen_line_text(24), line24);
  EXPECT_EQ(screen_line_text(25), line25);
  EXPECT_EQ(cols(22, 1, 12), "text line 40");
  EXPECT_EQ(cols(23, 1, 4), "last");
  // A redraw puts the cursor back where the text goes on.
  status_draw(kStatusHelp);
  EXPECT_EQ(where_x(), 5);
  EXPECT_EQ(where_y(), 23);
}

TEST_F(StatusLine, DisplayToggleOffClearsTheScreenAtEachRedraw) {
  status_start();
  door_state().pcboard.set_display_flag(" 0");
  // Fresh text is put on the screen in both rounds, so the second proves that a later redraw
  // clears too, not just the first one after the toggle.
  for (int kind : {kStatusNormal, kStatusHelp}) {
    screen_write("left over");
    status_draw(kind);
    for (int line = 1; line <= 25; ++line)
      EXPECT_EQ(screen_line_text(line), std::string(80, ' ')) << kind << " line " << line;
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 1);
  }
}

TEST_F(StatusLine, EndGivesTheWholeScreenBack) {
  goto_xy(1, 25);
  screen_write("bottom");
  status_start();
  EXPECT_EQ(cols(23, 1, 6), "bottom");  // scrolled up out of the way
  status_end();
  EXPECT_EQ(screen_line_text(24), std::string(80, ' '));
  EXPECT_EQ(screen_line_text(25), std::string(80, ' '));
  EXPECT_EQ(window_bottom(), 25);
  EXPECT_EQ(where_y(), 23);
  EXPECT_FALSE(door_state().status_line_shown);
}

// Nothing repaints the local screen after the door: every way out of a run,
// a remote caller's included, leaves lines 24 and 25 blank.
void report_status_lines() {
  // Runs as an exit handler in the child. Handlers run in reverse order of registration, so the
  // lines must be blank before those registered earlier get their turn.
  const bool blank = screen_line_text(24) == std::string(80, ' ') &&
                     screen_line_text(25) == std::string(80, ' ');
  std::fputs(blank ? "status lines blank\n" : "status lines left\n", stderr);
}

TEST_F(StatusLine, EveryEndOfARunBlanksThem) {
  struct Case {
    const char* what;
    bool local_mode;
    bool fatal;
  } cases[] = {{"remote caller", false, false},
               {"local run", true, false},
               {"fatal error", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorState& s = door_state();
    s.local_mode = c.local_mode;
    s.board.users_path = "C:\\PCB\\USERS";
    s.pcboard_sys_path = "C:\\PCB\\PCBOARD.SYS";
    status_start();
    // Without this check a display that never appeared would pass as one that was blanked.
    ASSERT_NE(screen_line_text(25), std::string(80, ' '));
    // The run ends in a child process, so the screen and state here survive for the next case. The
    // child reports on stderr because that is the stream matched. A fatal_error that returned
    // would go on to door_close and miss exit code 99.
    EXPECT_EXIT(
        {
          std::atexit(report_status_lines);
          if (c.fatal) fatal_error("x");
          door_close(false);
        },
        ::testing::ExitedWithCode(c.fatal ? 99 : 0), "status lines blank");
  }
}

}  // namespace
}  // namespace kelvarn::testing
