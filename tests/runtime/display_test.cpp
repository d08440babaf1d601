/*
 * Checks the output calls that everything shown to the caller goes through: colours, line
 * counting, the local screen and keys typed meanwhile. Most tests compare the traced bytes; others
 * read the local screen, and the last one reads what arrives at the far end of a serial line. The
 * calls share door_state(), whose last colour, line count and type-ahead carry over from one call
 * to the next.
 */
#include "runtime/display.h"

#include "devices/keyboard.h"
#include "devices/screen.h"
#include "devices/serial_link.h"
#include "runtime/door_state.h"
#include "runtime/keys.h"
#include "tests/common/runtime_fixture.h"

namespace kelvarn::testing {
namespace {

class Display : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    trace_output();
  }
};

TEST_F(Display, PlainCallerGetsNoColourSequences) {
  door_state().graphics = false;
  for (int entry = 0; entry <= 8; ++entry) EXPECT_EQ(colour_code(entry), "") << entry;
  display_green("go");
  default_colour();
  clear_caller_screen();
  erase_line(5);
  // Without graphics, erase_line() writes five blanks over the text between two CRs; with graphics
  // it sends one CR and an erase sequence. The screen clear is sent either way.
  EXPECT_EQ(traced(), "go\x1b[2J\r     \r");
  EXPECT_EQ(door_state().last_colour, "");
}

TEST_F(Display, ColourIsSentOnlyWhenItChanges) {
  door_state().graphics = true;
  door_state().colours[0] = "37;40";
  display_green("a");
  display_green("b");
  display_red("c");
  display_green("d");
  default_colour();
  erase_line(5);
  // "b" follows in the green already set, so it gets no sequence. The second green is sent because
  // red came between.
  EXPECT_EQ(traced(),
            "\x1b[1;32ma"
            "b"
            "\x1b[1;31mc"
            "\x1b[1;32md"
            "\x1b[37;40m"
            "\r\x1b[K");
}

TEST_F(Display, NewlineCountsTheLine) {
  door_state().line_count = 4;
  display_line("x");
  EXPECT_EQ(traced(), "x\r\n");
  EXPECT_EQ(door_state().line_count, 5);
}

TEST_F(Display, LocalScreenFollowsTheDisplayFlag) {
  for (const char* flag : {"-1", " 0"}) {
    // The screen is emptied for each flag, or the text shown under "-1" would still stand there
    // for " 0".
    screen_reset();
    door_state().pcboard.set_display_flag(flag);
    display("shown");
    EXPECT_EQ(screen_line_text(1).substr(0, 5), flag[0] == '-' ? "shown" : "     ")
        << flag;
  }
}

TEST_F(Display, NearTheBottomALongTextGoesOneScreenLineAtATime) {
  // From column 40 an 80-column row has room for 41 characters, the a's and the "b"; the 29 c's go
  // to row 23. The caller's copy has no break added.
  goto_xy(40, 22);
  display(std::string(40, 'a') + "b" + std::string(29, 'c'));
  EXPECT_EQ(screen_line_text(22).substr(39), std::string(40, 'a') + "b");
  EXPECT_EQ(screen_line_text(23).substr(0, 30), std::string(29, 'c') + " ");
  EXPECT_EQ(traced(), std::string(40, 'a') + "b" + std::string(29, 'c'));
}

TEST_F(Display, KeysTypedLocallyDuringOutputAreKept) {
  keyboard_feed("y");
  display("one");
  keyboard_push(0, 59);  // F1: the sysop console's, not the caller's
  display("two");
  keyboard_feed("\x0b");  // Ctrl-K: the output is cancelled
  display("three");
  // Ctrl-K replaces the waiting "y" with a CR and stops the output. Keys typed later are still
  // added, so "z" comes after the CR.
  EXPECT_EQ(door_state().type_ahead, "\r");
  EXPECT_EQ(door_state().line_count, kLinesStop);
  keyboard_feed("z");
  display("four");
  EXPECT_EQ(get_key(), '\r');
  EXPECT_EQ(get_key(), 'z');
}

TEST_F(Display, RemoteCallerGetsTheSameBytes) {
  caller_line();
  DoorState& s = door_state();
  s.local_login = false;
  com_settings().local_login = false;
  com_settings().com_port = 0;
  com_open();
  s.graphics = true;
  display_yellow("More:");
  bell();
  display_line("");
  // The bytes sent may still be queued, so they are drained before the far end is read.
  com_drain();
  EXPECT_EQ(received(), "\x1b[1;33mMore:\x07\r\n");
}

}  // namespace
}  // namespace kelvarn::testing
