/*
 * Tests the line editor and what is built on it: edit_line() reads and echoes one line,
 * get_command_line() puts it upper-cased into pending_input, next_word() moves words from there
 * into scratch_line, and ask_none() shows a question around it all. Keys are queued before the
 * call, since the editor reads until Enter, a full line with auto_enter, or the loss of the
 * caller. The expected echo is compared as raw bytes from the trace.
 */
#include "runtime/line_input.h"

#include <string>

#include "devices/keyboard.h"
#include "runtime/door_state.h"
#include "runtime/keys.h"
#include "tests/console/console_fixture.h"

namespace kelvarn::testing {
namespace {

class LineInput : public ConsoleTest {
 protected:
  // The line after the sysop typed `keys` into edit_line.
  std::string edited(std::string line, std::string_view keys, int max, bool echo = true,
                     bool auto_enter = false) {
    // Unless auto_enter or a lost caller ends the line, `keys` must contain "\r", or the editor
    // goes on waiting.
    keyboard_feed(keys);
    edit_line(line, max, echo, auto_enter);
    return line;
  }
};

TEST_F(LineInput, TabFillsToTheNextMultipleOfEight) {
  struct Case {
    // The maximum wins over the tab stop: from 18 the next stop is 24, but a maximum of 20 leaves
    // 2 blanks, and from 16 it leaves 4. On a stop already, as at 8, a tab adds a full 8.
    std::size_t start;
    int max;
    std::size_t blanks;
  } cases[] = {{0, 20, 8}, {18, 20, 2}, {5, 20, 3}, {8, 20, 8}, {16, 20, 4}};
  for (const Case& c : cases) {
    std::string start(c.start, 'x');
    EXPECT_EQ(edited(start, "\t\r", c.max), start + std::string(c.blanks, ' '))
        << c.start << " of " << c.max;
  }
}

TEST_F(LineInput, EditingKeys) {
  struct Case {
    // Some literals are split because a hex escape swallows any hex digits after it: "\x7f"
    // followed directly by "c" would be read as one escape.
    const char* keys;
    int max;
    const char* line;
    const char* shown;  // what follows the line's first display
  } cases[] = {
      {"ab\x7f"
       "c\r",
       10, "ac", "ab\b \bc"},
      {"\b\bq\r", 10, "q", "q"},              // nothing to remove
      {"abc\r", 2, "ab", "ab\x07\x18\b \b"},  // full: a warning, nothing added
      {"a\x01"
       "b\r",
       10, "ab", "a\x18\x18\x18\b\b\b   \b\b\bb"},
      {"\nz\r", 10, "z", "z"},
  };
  for (const Case& c : cases) {
    // The trace grows from case to case, so only what this case added is compared.
    std::size_t before = traced().size();
    EXPECT_EQ(edited("", c.keys, c.max), c.line) << c.keys;
    EXPECT_EQ(traced().substr(before), c.shown) << c.keys;
  }
}

TEST_F(LineInput, EscapeIsTakenOnlyWhenTheBoardAllowsIt) {
  // Pushed before the other keys, so Escape is the first key the editor reads.
  keyboard_push(27, 0);
  EXPECT_EQ(edited("", "a\r", 10), "a");
  door_state().board.escape_in_input = true;
  keyboard_push(27, 0);
  EXPECT_EQ(edited("", "a\r", 10),
            "\x1b"
            "a");
}

// (The local keyboard sends the key 0xC1 for "┴" typed on a UTF-8 terminal.)
TEST_F(LineInput, HighBitIsClearedUnlessEightBitInput) {
  // 0xC1 without its high bit is 0x41, the letter A.
  EXPECT_EQ(edited("", "\xe2\x94\xb4\r", 10), "A");
  door_state().board.eight_bit_input = true;
  EXPECT_EQ(edited("", "\xe2\x94\xb4\r", 10), "\xc1");
}

TEST_F(LineInput, WithoutEchoCharactersShowAsDots) {
  EXPECT_EQ(edited("", "secret\r", 20, false), "secret");
  EXPECT_EQ(traced(), "......");
}

TEST_F(LineInput, AutoEnterEndsTheLineAtItsMaximum) {
  EXPECT_EQ(edited("", "abcdefgh", 5, true, true), "abcde");
  EXPECT_EQ(get_key(), 'f');  // the rest was not read
  // The unread "gh" would otherwise be taken by the next edit.
  door_state().type_ahead.clear();
  keyboard_reset();
  // The tab stop after 3 is 8, but the maximum cuts the fill to 2 blanks; that fills the line and
  // ends it without Enter.
  EXPECT_EQ(edited("abc", "\t", 5, true, true), "abc  ");
}

TEST_F(LineInput, LostCallerEndsTheLineWith227) {
  door_state().dropped = true;
  // 0xE3 is 227. It replaces the text already in the line rather than following it.
  EXPECT_EQ(edited("half", "", 20), "\xe3");
}

TEST_F(LineInput, TypeAheadIsStaleAfterALongStretchOfOutput) {
  DoorState& s = door_state();
  // 500 lines still keep the type-ahead and 1500 discard it. Reading a line sets the count back to
  // 1.
  s.line_count = 500;
  s.type_ahead = "ok\r";
  EXPECT_EQ(edited("", "", 10), "ok");
  EXPECT_EQ(s.line_count, 1);
  // Keys typed during a long output are dropped; the caller's time then runs out.
  s.line_count = 1500;
  s.type_ahead = "junk\r";
  // With "junk" gone no key is left, so the wait ends only when this one minute is used up.
  s.pcboard.set_time_allowed(1);
  EXPECT_EQ(edited("", "", 10), "\xe3");
  EXPECT_TRUE(s.dropped);
}

TEST_F(LineInput, WarnsOfTheDisconnectOncePerMinuteFigure) {
  DoorState& s = door_state();
  s.pcboard.set_time_allowed(3);
  edited("", "\r", 10);
  EXPECT_NE(traced().find("Warning: Automatic disconnect in (3) minutes!"),
            std::string::npos);
  std::size_t before = traced().size();
  // The figure is still 3, so the warning is not repeated.
  edited("", "\r", 10);
  EXPECT_EQ(traced().substr(before).find("Warning"), std::string::npos);
  s.mode_letter = 'N';  // other modes are never warned
  s.pcboard.set_time_allowed(2);
  edited("", "\r", 10);
  EXPECT_EQ(traced().substr(before).find("Warning"), std::string::npos);
}

TEST_F(LineInput, CommandLineIsUpperCasedAndLosesATrailingNonStop) {
  // NS counts only as a separate last word, after a blank or a semicolon. In "nsa" it is part of a
  // word and in "y ns x" another word follows, so both stay whole.
  struct Case {
    const char* typed;
    const char* pending;
    bool non_stop;
  } cases[] = {{"y ns\r", "Y", true},
               {"a;ns\r", "A", true},
               {"nsa\r", "NSA", false},
               {"y ns x\r", "Y NS X", false},
               {"f a.zip\r", "F A.ZIP", false}};
  for (const Case& c : cases) {
    // Set for each case, so a non-stop value from the case before cannot carry over.
    door_state().line_count = 5;
    keyboard_feed(c.typed);
    get_command_line(0);
    EXPECT_EQ(door_state().pending_input, c.pending) << c.typed;
    EXPECT_EQ(door_state().line_count == kLinesNonStop, c.non_stop) << c.typed;
  }
}

TEST_F(LineInput, CommandLineWipesItsPromptLine) {
  keyboard_feed("abc\r");
  get_command_line(10);
  // The wipe covers the prompt's 10 columns and the 3 typed characters, then returns to the left
  // edge.
  EXPECT_EQ(traced(), "abc\r" + std::string(13, ' ') + "\r");
}

TEST_F(LineInput, NextWordTakesWordsOneByOne) {
  DoorState& s = door_state();
  s.pending_input = "  ONE;TWO,,THREE  FOUR";
  // Runs of blanks count as one separator, but two commas enclose an empty word. An exhausted line
  // also gives "".
  for (const char* word : {"ONE", "TWO", "", "THREE", "FOUR", ""}) {
    next_word();
    EXPECT_EQ(s.scratch_line, word);
  }
  // A word is cut at 128 characters, and the other 72 are discarded, not left for the next call.
  s.pending_input = std::string(200, 'W');
  next_word();
  EXPECT_EQ(s.scratch_line.size(), 128u);
  EXPECT_EQ(s.pending_input, "");
}

TEST_F(LineInput, AskRepeatsWhileTheCallerCancelsOutput) {
  remote_caller();
  door_state().graphics = true;
  // Ctrl-K cancels the prompt while it is being shown, so the question has to come up again before
  // "x" is taken as the answer.
  caller_types("\x0bx\r");  // Ctrl-K, then the answer
  ask_none("Name:", "");
  EXPECT_EQ(door_state().pending_input, "X");
  std::string t = traced();
  const std::string shown = "\x1b[1;33mName: \x1b[1;32m(Enter)=none? ";
  ASSERT_NE(t.find(shown), std::string::npos);
  EXPECT_NE(t.find(shown, t.find(shown) + 1), std::string::npos) << "asked twice";
}

}  // namespace
}  // namespace kelvarn::testing
