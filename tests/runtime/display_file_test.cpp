/*
 * Checks what display_file() sends to the caller for each mode and kind of file. Files are written
 * to the hub, shown, and compared with the traced output. The mode chooses plain, numbered,
 * listing or raw treatment, while door_state() supplies the colours, the macro values and the page
 * count. Several tests therefore set that state first and look at it again afterwards.
 */
#include "runtime/display_file.h"

#include <string>

#include "devices/keyboard.h"
#include "devices/screen.h"
#include "devices/serial_link.h"
#include "runtime/door_state.h"
#include "tests/console/console_fixture.h"

namespace kelvarn::testing {
namespace {

class DisplayFile : public ConsoleTest {
 protected:
  // What the caller is shown of a file with these bytes, in this mode.
  std::string shown(const std::string& bytes, int mode) {
    hub.write("SHOW.TXT", bytes);
    // The trace grows through the whole test, so the old length marks where this file's output
    // begins.
    std::size_t before = traced().size();
    display_file("C:\\SHOW.TXT", mode);
    return traced().substr(before);
  }
};

TEST_F(DisplayFile, LineFormsOfThePlainModes) {
  // Mode 2 turns a semicolon at the start of a line into a blank, and mode 3 puts a line number
  // three wide before each line. A CR ends a line even without LF, so "a\nb\rc" gives the lines
  // "ab" and "c".
  struct Case {
    int mode;
    const char* file;
    const char* shown;
  } cases[] = {
      {2, ";first\r\n;\r\nsecond\r\n", " first\r\n \r\nsecond\r\n"},
      {3, "a\r\nb\r\n", "  1: a\r\n  2: b\r\n"},
      {1, "one\r\ntwo", "one\r\ntwo"},          // the last line has no end
      {2, "a\nb\rc\r\n", "ab\r\nc\r\n"},        // LF alone is ignored
      {2, "kept\r\n\x1aGONE\r\n", "kept\r\n"},  // Ctrl-Z ends the file
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.file, c.mode), c.shown) << c.file;
}

TEST_F(DisplayFile, ListingFormColoursFileLines) {
  door_state().graphics = true;
  door_state().colours[0] = "0;37";
  const std::string file_line = "KELVARN.ZIP      12345  12-22-26  A door for the hub";
  const std::string more_line = "                               | second line";
  // A listing line is coloured by column: 13 characters of name, 9 of size, 10 of date, then the
  // description in the default colour. The second line has its bar in column 32, the last of the
  // date field, and is cut the same way. "Heading" fits neither form and is shown in bright white.
  std::string got = shown(file_line + "\r\n" + more_line + "\r\nHeading\r\n", 0);
  EXPECT_EQ(got,
            "\x1b[0;37m"
            "\x1b[1;35mKELVARN.ZIP  \x1b[1;31m    12345\x1b[1;32m  12-22-26\x1b[0;37m"
            "  A door for the hub\r\n"
            "\x1b[1;35m             \x1b[1;31m         \x1b[1;32m         |\x1b[0;37m"
            " second line\r\n"
            "\x1b[1;37mHeading\r\n");
  // A listing line that ends at its size column.
  EXPECT_EQ(
      shown("SHORT.ZIP         123\r\n", 0),
      "\x1b[0;37m\x1b[1;35mSHORT.ZIP    \x1b[1;31m     123\x1b[1;32m\x1b[0;37m\r\n");
}

TEST_F(DisplayFile, FileStartingWithAScreenClearIsShownRaw) {
  DoorState& s = door_state();
  s.graphics = true;
  s.status_line_shown = true;
  set_window_bottom(23);
  s.line_count = 17;
  // Raw lines are not coloured as listing lines; the page count restarts.
  EXPECT_EQ(shown("\x1b[2J\x1b[1;31mHello $FIRST$\r\nplain\r\n", 0),
            "\x1b[0m\x1b[2J\x1b[1;31mHello \r\nplain\r\n");
  // The old count of 17 is dropped at the screen clear, and the two lines of the file are then
  // counted from zero.
  EXPECT_EQ(s.line_count, 2);
  // The page count restarted and the local screen was taken whole; the status
  // lines come back when the file is done.
  EXPECT_TRUE(s.status_line_shown);
  // The bottom set before the call must be back, or later output would run over the status lines.
  EXPECT_EQ(window_bottom(), 23);
}

TEST_F(DisplayFile, ScreenClearOrRestoreLaterInARawFileTakesTheScreen) {
  DoorState& s = door_state();
  // The clear and the cursor restore both restart the page count: "text" makes it 10, the sequence
  // sets it to 0, and the end of that line makes it 1.
  for (const char* line : {"\x1b[2J", "\x1b[uxy"}) {
    s.line_count = 9;
    shown("text\r\n" + std::string(line) + "\r\n", 1);
    EXPECT_EQ(s.line_count, 1) << "page count restarted by " << line + 1;
  }
  // A colour sequence does not restart the count, so two lines take it from 9 to 11.
  s.line_count = 9;
  shown("text\r\n\x1b[1mx\r\n", 1);
  EXPECT_EQ(s.line_count, 11);
}

TEST_F(DisplayFile, MacrosInRawLines) {
  DoorState& s = door_state();
  s.caller_first_name = "ANNA";
  s.board.board_sysop_name = "OTTO";
  s.board.archive_ext = ".ZIP";
  s.system_dir = "C:\\PCB";
  // This byte of the user record gives the 7 in both archive names, and archive_ext gives the
  // ending.
  s.user.bytes()[394] = 7;
  com_settings().com_port = 1;
  EXPECT_EQ(shown("$FIRST$/$SYSOP$/$B$/$N$/$R$/$@$/$SCRATCH$/$MAIL$\r\n", 1),
            "ANNA/OTTO/19200/2/\\$DOOR.RES/@C:\\PCB\\$DOOR.NAM/7.ZIP/7.ZIP\r\n");
  // Two macros back to back are both replaced, so the closing $ of the first is not taken as the
  // opening of the second.
  EXPECT_EQ(shown(std::string(12, 'x') + "$FIRST$$FIRST$\r\n", 1),
            std::string(12, 'x') + "ANNAANNA\r\n");
  // Other modes show the text as written.
  EXPECT_EQ(shown("$FIRST$\r\n", 2), "$FIRST$\r\n");
}

TEST_F(DisplayFile, LongLineIsShownInPiecesOf120) {
  // 250 characters make pieces of 120, 120 and 10, sent without line ends between them. In mode 3
  // the number comes just before the last piece, since that is the one that ends the line.
  std::string line(250, 'L');
  EXPECT_EQ(shown(line + "\r\n", 2), line.substr(0, 240) + "LLLLLLLLLL\r\n");
  std::size_t before = traced().size();
  display_file("C:\\SHOW.TXT", 3);
  EXPECT_EQ(traced().substr(before), line.substr(0, 240) + "  1: LLLLLLLLLL\r\n");
}

TEST_F(DisplayFile, GraphicsVariantAndMissingFiles) {
  hub.write("NEWS", "plain\r\n");
  hub.write("NEWSG", "colour\r\n");
  hub.write("ONLY", "only plain\r\n");
  struct Case {
    // With graphics on, the name with "G" added is tried first and the plain name is used if that
    // is absent. When neither exists nothing is sent, not even the default colour.
    bool graphics;
    const char* name;
    const char* shown;
  } cases[] = {{false, "C:\\NEWS", "plain\r\n"},
               {true, "C:\\NEWS", "colour\r\n"},
               {true, "C:\\ONLY", "only plain\r\n"},
               {true, "C:\\MISSING", ""}};
  for (const Case& c : cases) {
    door_state().graphics = c.graphics;
    door_state().colours[0] = "";
    std::size_t before = traced().size();
    display_file(c.name, 2);
    std::string got = traced().substr(before);
    if (c.graphics && !got.empty()) got.erase(0, 3);  // ESC "[m", the default colour
    EXPECT_EQ(got, c.shown) << c.name << c.graphics;
  }
}

TEST_F(DisplayFile, PageStopEndsTheFile) {
  DoorState& s = door_state();
  // This byte of the user record is the page length, so the prompt comes after row 12 of the
  // thirty.
  s.user.bytes()[110] = 12;
  s.line_count = 1;
  std::string file;
  for (int i = 1; i <= 30; ++i) file += "row " + std::to_string(i) + "\r\n";
  // The answer is queued beforehand because display_file() reads it at the prompt, before it
  // returns.
  keyboard_feed("n\r");
  std::string got = shown(file, 2);
  EXPECT_NE(got.find("row 12\r\n"), std::string::npos);
  EXPECT_EQ(got.find("row 13"), std::string::npos);
  EXPECT_NE(got.find("More:"), std::string::npos);
}

}  // namespace
}  // namespace kelvarn::testing
