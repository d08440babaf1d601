// The local screen model, the DOS console's ANSI interpreter and what the sysop
// sees of them on a terminal or in the plain-text log.
#include "devices/screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "devices/device_wait.h"
#include "devices/dos_console.h"
#include "devices/screen_output.h"
#include "platform/terminal.h"

namespace kelvarn {
namespace {

// Just enough of a terminal to replay what the screen output draws: cursor
// position, erase display, scroll region with line feed, text as UTF-8 glyphs.
class MiniTerminal {
 public:
  MiniTerminal() : cells_(kScreenLines, std::vector<std::string>(kScreenColumns, " ")) {}
  void feed(std::string_view out) {
    // One pass takes a whole sequence, a line feed or a glyph. Cursor, region and cells last from
    // one call to the next, so output can be fed in pieces that end between sequences.
    for (std::size_t i = 0; i < out.size();) {
      if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < out.size() && (std::isdigit(out[end]) || out[end] == ';')) ++end;
        // The list starts with one zero, and a semicolon adds another, so a parameter left out
        // reads as 0. "2;13" grows from {0} to {2}, {2, 0}, {2, 1} and {2, 13}.
        std::vector<int> n{0};
        for (char c : out.substr(i + 2, end - i - 2))
          c == ';' ? n.push_back(0) : void(n.back() = n.back() * 10 + (c - '0'));
        char f = out[end];
        // The line comes before the column in this sequence, and a missing or zero value means 1.
        if (f == 'H') x_ = std::max(n.size() > 1 ? n[1] : 1, 1), y_ = std::max(n[0], 1);
        // An erase resets the cursor and the scroll region along with the cells.
        if (f == 'J') *this = MiniTerminal();
        // Setting the region also moves the cursor to the top left, so the output has to place it
        // again before it draws.
        if (f == 'r')
          top_ = std::max(n[0], 1), bottom_ = n.size() > 1 ? n[1] : 25, x_ = y_ = 1;
        i = end + 1;
      } else if (out[i] == '\n') {
        if (y_ == bottom_) {
          cells_.erase(cells_.begin() + top_ - 1);
          cells_.insert(cells_.begin() + bottom_ - 1, std::vector<std::string>(80, " "));
        } else {
          ++y_;
        }
        ++i;
      } else {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so a three-byte glyph such as the
        // diamond fills one cell and moves the cursor one column.
        std::size_t len = 1;
        while (i + len < out.size() && (out[i + len] & 0xC0) == 0x80) ++len;
        // Glyphs past column 80 are dropped while the column counts on; there is no wrap to the
        // next line.
        if (x_ <= kScreenColumns)
          cells_[y_ - 1][x_ - 1] = std::string(out.substr(i, len));
        ++x_;
        i += len;
      }
    }
  }
  // True when every cell shows the model's glyph.
  bool shows_model() const {
    // Only the glyphs are compared, so a wrong colour has to be caught by looking at the sequences
    // themselves.
    for (int line = 1; line <= kScreenLines; ++line)
      for (int col = 1; col <= kScreenColumns; ++col)
        if (cells_[line - 1][col - 1] != cp437_glyph(screen_char_at(col, line)))
          return false;
    return true;
  }

 private:
  std::vector<std::vector<std::string>> cells_;
  int x_ = 1, y_ = 1, top_ = 1, bottom_ = kScreenLines;
};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { screen_output_set(ScreenOutput::none, -1); }
  void TearDown() override {
    // Output is switched off before the pipe closes, so that nothing is drawn to a closed
    // descriptor. In tests without a capture the ends are still -1, and close merely fails.
    screen_output_set(ScreenOutput::none, -1);
    for (int fd : pipe_) close(fd);
  }

  // Output of the given kind into a pipe the test reads.
  void capture(ScreenOutput mode) {
    ASSERT_EQ(pipe(pipe_), 0);
    screen_output_set(mode, pipe_[1]);
  }
  std::string captured() {
    std::string got;
    unsigned char buf[65536];
    // The write end stays open, so a read from the empty pipe would block; looking with no wait
    // ends the loop instead. What is returned is gone from the pipe, so the next call gives only
    // newer output.
    while (fd_look(pipe_[0], false, 0).readable) {
      long n = fd_read_some(pipe_[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    }
    return got;
  }

  int pipe_[2] = {-1, -1};
};

TEST_F(ScreenTest, EightyCharactersFromColumnOneEndAtTheNextLine) {
  goto_xy(1, 5);
  screen_write(std::string(80, 'x'));
  // The cursor moves on as soon as column 80 is written, without waiting for another character.
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 6);
  EXPECT_EQ(screen_line_text(5), std::string(80, 'x'));
  EXPECT_EQ(screen_attr_at(80, 5), kAttrNormal);

  // At the window's bottom the window scrolls instead.
  set_window_bottom(23);
  goto_xy(1, 23);
  screen_write(std::string(80, 'y'));
  EXPECT_EQ(where_y(), 23);
  EXPECT_EQ(screen_line_text(22), std::string(80, 'y'));
  EXPECT_EQ(screen_line_text(23), std::string(80, ' '));
}

TEST_F(ScreenTest, LineFeedAtWindowBottomScrollsOnlyTheWindow) {
  set_window_bottom(23);
  for (int line : {1, 2, 23, 24, 25}) {
    goto_xy(1, line);
    screen_write("line " + std::to_string(line));
  }
  attr_reverse();
  goto_xy(7, 23);
  screen_write("\n");
  // A line feed alone keeps the column; only a carriage return goes back to column 1.
  EXPECT_EQ(where_x(), 7);
  EXPECT_EQ(where_y(), 23);
  EXPECT_EQ(screen_line_text(1).substr(0, 6), "line 2");
  EXPECT_EQ(screen_line_text(22).substr(0, 7), "line 23");
  EXPECT_EQ(screen_line_text(23), std::string(80, ' '));
  EXPECT_EQ(screen_attr_at(1, 23), kAttrReverse);  // scrolled in with text_attr
  EXPECT_EQ(screen_line_text(24).substr(0, 7), "line 24");
  EXPECT_EQ(screen_line_text(25).substr(0, 7), "line 25");

  // Below the window a line feed goes down, and stops at the last line.
  goto_xy(1, 24);
  screen_write("\n\n\n");
  EXPECT_EQ(where_y(), 25);
  EXPECT_EQ(screen_line_text(24).substr(0, 7), "line 24");
}

TEST_F(ScreenTest, ControlCharactersMoveTheCursor) {
  struct Case {
    int from;
    std::string text;
    int to;
  } cases[] = {
      {1, "\t", 8}, {8, "\t", 16}, {9, "\t", 16}, {73, "\t", 80}, {80, "\t", 80},
      {1, "\b", 1}, {5, "\b", 4},  {40, "\r", 1}, {12, "\a", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.text[0]));
    goto_xy(c.from, 3);
    screen_write(c.text);
    EXPECT_EQ(where_x(), c.to);
    EXPECT_EQ(where_y(), 3);
  }
  EXPECT_EQ(screen_line_text(3), std::string(80, ' '));  // nothing was written or erased
}

TEST_F(ScreenTest, BackspaceDoesNotErase) {
  screen_write("ab\bc");
  EXPECT_EQ(screen_line_text(1).substr(0, 3), "ac ");
}

TEST_F(ScreenTest, ClearingUsesTheTextAttribute) {
  screen_write("keep this");
  attr_blink();
  goto_xy(5, 1);
  clear_to_eol();
  EXPECT_EQ(where_x(), 5);
  // Column 5 was already blank, so it is the t lost from column 6 that shows the erase; column 4
  // before the cursor keeps its letter and attribute.
  EXPECT_EQ(screen_line_text(1).substr(0, 6), "keep  ");
  EXPECT_EQ(screen_attr_at(80, 1), kAttrBlink);
  EXPECT_EQ(screen_attr_at(4, 1), kAttrNormal);

  attr_reverse();
  goto_xy(10, 10);
  clear_screen();
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 1);
  EXPECT_EQ(screen_attr_at(80, 25), kAttrReverse);
  EXPECT_EQ(screen_line_text(1), std::string(80, ' '));
}

TEST_F(ScreenTest, ColourSequenceOnTheDosConsoleMovesNoCursor) {
  goto_xy(3, 4);
  dos_console_write("ab\x1b[1;31m");
  EXPECT_EQ(where_x(), 5);
  EXPECT_EQ(where_y(), 4);
  // The interpreter remembers an unfinished sequence between calls, so the two halves act as
  // 0;1;44: reset, then bright, then a blue background.
  dos_console_write("\x1b[0;1;");  // a sequence split across writes
  dos_console_write("44mc");
  EXPECT_EQ(screen_line_text(4).substr(2, 4), "abc ");
  EXPECT_EQ(screen_attr_at(3, 4), 0x07);
  // Blue background 1 and bright white 15 make 0x1F; the red set earlier is gone through the
  // reset.
  EXPECT_EQ(screen_attr_at(5, 4), 0x1F);  // bright white on blue
  EXPECT_EQ(text_attr(), kAttrNormal);    // the screen writer's own is untouched
}

TEST_F(ScreenTest, DosConsoleCursorAndEraseSequences) {
  set_window_bottom(23);
  goto_xy(1, 24);
  screen_write("status");
  goto_xy(1, 1);
  dos_console_write("\x1b[31mhello");
  dos_console_write("\x1b[2J");
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 1);
  EXPECT_EQ(screen_line_text(1), std::string(80, ' '));
  // Erased cells take the colour in force on the DOS console, here red on black.
  EXPECT_EQ(screen_attr_at(1, 1), 0x04);
  EXPECT_EQ(screen_line_text(24).substr(0, 6), "status");  // below the window: kept

  dos_console_write("\x1b[5;10HX\x1b[s\x1b[2A\x1b[3DY\x1b[uZ");
  EXPECT_EQ(screen_char_at(10, 5), 'X');
  EXPECT_EQ(screen_char_at(8, 3), 'Y');
  EXPECT_EQ(screen_char_at(11, 5), 'Z');

  // The literal is split before the c because a hex escape takes in any hex digits that follow,
  // and c is one.
  dos_console_write(
      "\x1b[5;1H\x1b[K\x1b[?25l\x1b"
      "c");  // unknown ones are swallowed
  EXPECT_EQ(screen_line_text(5), std::string(80, ' '));
  EXPECT_EQ(where_x(), 1);
}

TEST_F(ScreenTest, BellIsSoundedOnTheTerminalAndMovesNothing) {
  capture(ScreenOutput::terminal);
  // Switching to a terminal draws the whole screen, so that first output is read and thrown away.
  captured();
  goto_xy(12, 2);
  screen_write("\a");
  dos_console_write("\a");
  EXPECT_EQ(where_x(), 12);
  std::string out = captured();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 2);
}

TEST_F(ScreenTest, TerminalDrawsOnlyWhatChanged) {
  capture(ScreenOutput::terminal);
  std::string first = captured();
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  goto_xy(1, 2);
  screen_write("\x04Z");
  std::string out = captured();
  EXPECT_NE(out.find("\x1b[2;1H"), std::string::npos);
  EXPECT_NE(out.find("♦Z"), std::string::npos);  // the PC glyph of byte 4
  EXPECT_NE(out.find("\x1b[0;97;40m"), std::string::npos);
  // An update ends by putting the terminal's cursor where the model has it: two characters from
  // column 1 leave it in column 3.
  EXPECT_EQ(out.substr(out.size() - 6), "\x1b[2;3H");

  screen_write("");
  EXPECT_EQ(captured(), "");  // nothing changed, nothing drawn
  goto_xy(1, 1);
  // Blanking changes only the model, so the five reversed blanks reach the terminal with the wait
  // below.
  screen_blank(1, 1, 5, kAttrReverse);
  device_wait(0);  // the idle wait shows what changed without a write
  out = captured();
  EXPECT_NE(out.find("\x1b[0;30;47m     "), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 6), "\x1b[1;1H");
}

TEST_F(ScreenTest, TerminalScrollsTheWindowWithoutRedrawingIt) {
  capture(ScreenOutput::terminal);
  MiniTerminal term;
  set_window_bottom(23);
  for (int line = 1; line <= 25; ++line) {
    goto_xy(1, line);
    screen_write("line " + std::to_string(line));
  }
  goto_xy(1, 23);
  // The replay needs the full starting picture; the scroll output that follows holds only the
  // changes to it.
  term.feed(captured());
  screen_write("\nnew\n\x04");
  std::string out = captured();
  EXPECT_EQ(out.find("line "), std::string::npos);  // moved by the terminal, not resent
  term.feed(out);
  EXPECT_TRUE(term.shows_model());
  EXPECT_EQ(screen_line_text(22).substr(0, 3), "new");

  set_window_bottom(1);  // a window of one line has no scroll region
  goto_xy(1, 1);
  screen_write("top\n");
  term.feed(captured());
  EXPECT_TRUE(term.shows_model());
}

TEST_F(ScreenTest, PlainLogHasTheTextWithoutControls) {
  capture(ScreenOutput::plain);
  screen_write("Opened.\r\n");
  dos_console_write("\x1b[1;32mWelcome to Kel\x04varn\x1b[0m\r\n\a");
  screen_write("\tend\b\b");
  // Line feeds and tabs stay and byte 4 becomes its glyph, while carriage returns, bells,
  // backspaces and colour sequences are left out.
  EXPECT_EQ(captured(), "Opened.\nWelcome to Kel♦varn\n\tend");
}

TEST_F(ScreenTest, PlainLogLeavesOutTheStatusLines) {
  capture(ScreenOutput::plain);
  screen_write("Receiving ");
  goto_xy(1, 24);
  screen_write("(Local) SYSOP\r\n Sec0=110");
  goto_xy(11, 2);
  screen_write("done\r\n");
  goto_xy(1, 23);
  full_window();
  screen_write("\r\nflows onto line 24\n");
  EXPECT_EQ(captured(), "Receiving done\n\nflows onto line 24\n");
}

}  // namespace
}  // namespace kelvarn
