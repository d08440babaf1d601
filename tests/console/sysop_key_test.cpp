/*
 * Presses the sysop's keys on the local keyboard and checks what they change: flags in the door
 * state, the time left, typed-ahead macros, the status lines, the debug file and the list of
 * flagged files. Most tests go through press, which queues an extended key and calls get_key, so
 * the key takes the same path as in a running door and is acted on inside the key wait. Results
 * are read from the door state, the screen model, the captured console and the trace of what the
 * caller sees. The status lines are started first, because many actions show their result there.
 */
#include "console/sysop_key.h"

#include <string>

#include "console/flag_files.h"
#include "console/status_line.h"
#include "devices/keyboard.h"
#include "devices/screen.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "runtime/keys.h"
#include "runtime/time_limits.h"
#include "tests/console/console_fixture.h"

namespace kelvarn::testing {
namespace {

class SysopKey : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    door_state().program_name = "Zevlan";
    door_state().caller_name = "SYSOP";
    door_state().baud_text = "Local";
    status_start();
  }
  // The key as the key wait meets it on the keyboard, and what the sysop types
  // after it.
  std::uint8_t press(std::uint8_t scan, std::string_view then = "") {
    // An extended key is a zero followed by its scan code. The text is queued behind it before
    // get_key runs, so an action that asks a question, such as Alt-I, finds its answer waiting.
    keyboard_push(0, scan);
    keyboard_feed(then);
    return get_key();
  }
  std::string toggles() const {
    std::string line = screen_line_text(25);
    // The search starts at index 2 to pass over the bracket that opens the date at index 1. The
    // next one opens the toggles, and the result keeps both brackets, so no toggle on gives "()".
    std::size_t open = line.find('(', 2);
    return line.substr(open, line.find(')', open) - open + 1);
  }
};

TEST_F(SysopKey, HandledKeysGiveNoKey) {
  EXPECT_EQ(press(kScanF3), kKeyNone);
  EXPECT_EQ(press(50), kKeyNone);  // no action, only the redraw
}

TEST_F(SysopKey, KeysAsTheTerminalSendsThem) {
  DoorState& s = door_state();
  s.board.function_key_macros[2] = "M3";
  s.pcboard.set_printer_flag(" 0");
  s.pcboard.set_sysop_flag(' ');
  std::int16_t left = minutes_left();
  // F3 (xterm), Alt-X, Up, Shift-F3 (xterm), then an ordinary key.
  keyboard_feed("\x1bOR\x1bx\x1b[A\x1b[1;2Rk");
  // The four sequences are decoded from one run of bytes, and one get_key call handles one of
  // them. The plain k stays queued behind them.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(get_key(), kKeyNone);
  EXPECT_EQ(s.pcboard.printer_flag(), "-1");
  EXPECT_EQ(s.pcboard.sysop_flag(), 'X');
  EXPECT_EQ(minutes_left(), left + 5);
  EXPECT_EQ(s.type_ahead, "M3\r");
  // get_key also reads type_ahead, so the macro's characters have to go before the k can come
  // through.
  s.type_ahead.clear();
  EXPECT_EQ(get_key(), 'k');
}

TEST_F(SysopKey, TogglesSwitchAndShow) {
  PcboardSys& p = door_state().pcboard;
  p.set_printer_flag(" 0");
  p.set_page_bell_flag(" 0");
  p.set_caller_alarm_flag(" 0");
  press(kScanF3);
  EXPECT_EQ(p.printer_flag(), "-1");
  EXPECT_EQ(toggles(), "(P)");
  press(kScanF3);
  EXPECT_EQ(p.printer_flag(), " 0");
  // The brackets stay when nothing is on; P, B and A keep that order inside them.
  EXPECT_EQ(toggles(), "()");
  press(kScanF4);
  press(kScanF7);
  EXPECT_EQ(p.page_bell_flag(), "-1");
  EXPECT_EQ(p.caller_alarm_flag(), "-1");
  EXPECT_EQ(toggles(), "(BA)");
}

// The flag holds one character, so X and N replace each other, and pressing the key of the one in
// force blanks it: blank, X, N, blank, X, blank.
TEST_F(SysopKey, SysopFlagXAndN) {
  PcboardSys& p = door_state().pcboard;
  p.set_sysop_flag(' ');
  press(kScanAltX);
  EXPECT_EQ(p.sysop_flag(), 'X');
  press(kScanAltN);
  EXPECT_EQ(p.sysop_flag(), 'N');
  EXPECT_EQ(screen_char_at(73, 24), 'N');
  press(kScanAltN);
  EXPECT_EQ(p.sysop_flag(), ' ');
  press(kScanAltX);
  press(kScanAltX);
  EXPECT_EQ(p.sysop_flag(), ' ');
}

TEST_F(SysopKey, PrinterEchoAndDebugTrace) {
  DoorState& s = door_state();
  s.debug_trace = false;
  // The base fixture already runs with a trace, so it is switched off and its file closed first;
  // otherwise Alt-F would turn it off instead of on.
  text_close(s.debug_file);
  press(kScanAltP);
  press(kScanAltF);
  EXPECT_TRUE(s.printer_echo);
  EXPECT_TRUE(s.debug_trace);
  EXPECT_TRUE(hub.exists("DEBUG.OUT"));
  // Index 63 is column 64, where the normal display has its two letters for printer echo and
  // trace.
  EXPECT_EQ(screen_line_text(25).substr(63, 2), "PF");
  press(kScanAltP);
  press(kScanAltF);
  EXPECT_FALSE(s.printer_echo);
  EXPECT_FALSE(s.debug_trace);
  EXPECT_FALSE(text_is_open(s.debug_file));
  EXPECT_EQ(screen_line_text(25).substr(63, 2), "  ");
}

TEST_F(SysopKey, UpAndDownChangeTheTimeByFiveMinutes) {
  std::int16_t left = minutes_left();
  press(kScanUp);
  EXPECT_EQ(minutes_left(), left + 5);
  press(kScanDown);
  press(kScanDown);
  EXPECT_EQ(minutes_left(), left - 5);
  // The credit is the sum of the presses: 5 - 5 - 5 = -5. The time left is compared with its
  // starting value and moves by the same amount.
  EXPECT_EQ(door_state().pcboard.credit_minutes(), -5);
}

TEST_F(SysopKey, ShiftFunctionKeysTypeTheirMacro) {
  DoorState& s = door_state();
  s.board.function_key_macros[2] = "THIRD MACRO";
  s.board.function_key_macros[9] = std::string(200, 'm');
  // The distance from Shift-F1 is the macro's index, so + 2 is Shift-F3 and entry 2, and Shift-F10
  // is entry 9.
  press(kScanShiftF1 + 2);
  EXPECT_EQ(s.type_ahead, "THIRD MACRO\r");
  EXPECT_EQ(get_key(), 'T');
  s.type_ahead.clear();
  press(kScanShiftF10);
  // The macro is cut to 127 characters before the return is added, which makes 128 in type_ahead.
  EXPECT_EQ(s.type_ahead, std::string(127, 'm') + "\r");
}

TEST_F(SysopKey, F8DisconnectsTheCaller) {
  press(kScanF8);
  EXPECT_TRUE(door_state().dropped);
  EXPECT_NE(caller_log().find("      Automatic Disconnect Completed!"),
            std::string::npos);
  EXPECT_NE(traced().find("Automatic Disconnect Completed!\r\n"), std::string::npos);
  // Once the caller is dropped, the key wait answers with kKeyGone instead of waiting for a key.
  EXPECT_EQ(get_key(), kKeyGone);
}

TEST_F(SysopKey, F9TurnsTheLocalDisplayOffAndOn) {
  PcboardSys& p = door_state().pcboard;
  display_line("before");
  press(kScanF9);
  EXPECT_EQ(p.display_flag(), " 0");
  display_line("hidden");
  for (int line : {1, 2, 24, 25}) EXPECT_EQ(screen_line_text(line), std::string(80, ' '));
  EXPECT_NE(traced().find("hidden"), std::string::npos);  // the caller still sees it
  press(kScanF9);
  EXPECT_EQ(p.display_flag(), "-1");
  EXPECT_EQ(screen_line_text(24).substr(0, 3), " (L");
}

TEST_F(SysopKey, CursorKeysChooseTheDisplay) {
  struct Case {
    std::uint8_t scan;
    const char* line24_start;
  } cases[] = {{kScanHome, "  Alt-  N=Next"},
               {kScanPgUp, "              (M1234"},
               {kScanPgDn, "  "},
               {kScanF4, " (Local) SYSOP"}};
  // F4 has no display of its own, so after the other three it shows that an ordinary action brings
  // the normal one back.
  for (const Case& c : cases) {
    press(c.scan);
    std::string start = c.line24_start;
    EXPECT_EQ(screen_line_text(24).substr(0, start.size()), start) << int(c.scan);
  }
  // Two blanks at the start fit other displays too, so the password mask is looked for at its own
  // place, from column 46.
  press(kScanPgDn);
  EXPECT_EQ(screen_line_text(24).substr(45, 19), "  P/W: ************");
}

TEST_F(SysopKey, AltBWritesTheMemoryFiguresLocally) {
  press(kScanAltB);
  EXPECT_NE(console.find("0x"), std::string::npos);
  EXPECT_NE(console.find("/"), std::string::npos);
  EXPECT_EQ(traced(), "");  // never to the caller
}

TEST_F(SysopKey, AltITakesKeysFromAFileUntilItEnds) {
  DoorState& s = door_state();
  hub.write("KEYS.TXT", "yes\r");
  press(kScanAltI, "C:\\KEYS.TXT\r");
  EXPECT_TRUE(s.input_from_file);
  // Asked and answered on the local console only.
  EXPECT_NE(console.find("Input from what file: (Enter)=none? C:\\KEYS.TXT"),
            std::string::npos);
  EXPECT_EQ(traced().find("Input from what file"), std::string::npos);
  std::string got;
  // Four reads use up the four bytes of the file. The next get_key meets the end, closes the file
  // input and goes on to the keyboard's z.
  for (int i = 0; i < 4; ++i) got.push_back(char(get_key()));
  EXPECT_EQ(got, "yes\r");
  keyboard_feed("z");
  EXPECT_EQ(get_key(), 'z');  // the file's end gives the keyboard back
  EXPECT_FALSE(s.input_from_file);

  press(kScanAltI, "C:\\KEYS.TXT\r");
  // The action is called directly here, without a get_key call that could take a key from the open
  // file.
  sysop_key(kScanAltI);  // a second Alt-I stops it
  EXPECT_FALSE(s.input_from_file);
  EXPECT_FALSE(text_is_open(s.input_file));

  press(kScanAltI, "C:\\NOFILE\r");
  EXPECT_FALSE(s.input_from_file);
}

TEST_F(SysopKey, FlaggedFilesList) {
  DoorState& s = door_state();
  // Pending input is taken as the answer and used up. When there is none, the names are asked for
  // and read from the keyboard, then put in upper case and added after a blank.
  s.pending_input = "A.ZIP";
  flag_files();
  EXPECT_EQ(s.flagged_files, "A.ZIP");
  EXPECT_EQ(s.pending_input, "");
  keyboard_feed("b.zip\r");
  flag_files();
  EXPECT_EQ(s.flagged_files, "A.ZIP B.ZIP");
  EXPECT_NE(traced().find("Flagged files: A.ZIP"), std::string::npos);
  EXPECT_NE(traced().find("Filename(s) to flag: (U)nflag, (Enter)=none? "),
            std::string::npos);
  keyboard_feed("\r");
  flag_files();
  EXPECT_EQ(s.flagged_files, "A.ZIP B.ZIP");
  s.pending_input = std::string(300, 'C');
  flag_files();
  // The list is cut at 255 characters: 11 already there, a blank and 300 more would make 312.
  EXPECT_EQ(s.flagged_files.size(), 255u);
  s.pending_input = "U";
  flag_files();
  EXPECT_EQ(s.flagged_files, "");
}

}  // namespace
}  // namespace kelvarn::testing
