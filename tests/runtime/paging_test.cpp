/*
 * Tests more_check(), which a listing calls before each line and which answers true when the
 * output should stop. The decision rests on line_count in the door state: it grows with the lines
 * shown, brings up the prompt when a page is full, and holds kLinesStop after a "no". Answers are
 * queued on the keyboard beforehand.
 */
#include "runtime/paging.h"

#include <string>

#include "devices/keyboard.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "tests/console/console_fixture.h"

namespace kelvarn::testing {
namespace {

constexpr char kPrompt[] = "More: (Enter) or (Y)es, (N)o, (NS)non-stop? ";

class Paging : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // Byte 110 of the user record holds the page length that more_check() reads.
    door_state().user.bytes()[110] = 23;  // page length
  }
  // Lines shown one by one with the page check before each, as a listing
  // does; the number of lines shown before the check said stop.
  int show_lines(int n) {
    for (int i = 0; i < n; ++i) {
      if (more_check()) return i;
      display_line("line " + std::to_string(i));
    }
    return n;
  }
  std::size_t prompts() const {
    std::size_t count = 0;
    std::string t = traced();
    for (std::size_t at = t.find(kPrompt); at != std::string::npos;
         at = t.find(kPrompt, at + 1))
      ++count;
    return count;
  }
};

TEST_F(Paging, EnterGoesOnForAnotherPage) {
  door_state().line_count = 1;
  keyboard_feed("\r");
  EXPECT_EQ(show_lines(40), 40);
  EXPECT_EQ(prompts(), 1u);  // after line 23; the next would come after line 45
  EXPECT_NE(traced().find("line 22\r\n(60 left) " + std::string(kPrompt)),
            std::string::npos);
}

TEST_F(Paging, NoStopsTheOutputUntilTheNextLineInput) {
  door_state().line_count = 1;
  keyboard_feed("n\r");
  // The count starts at 1, so it reaches 24 after 23 lines, and the prompt comes before the 24th.
  EXPECT_EQ(show_lines(40), 23);
  EXPECT_EQ(door_state().line_count, kLinesStop);
  EXPECT_TRUE(more_check());  // stays stopped, without asking again
  EXPECT_EQ(prompts(), 1u);
}

TEST_F(Paging, NonStopShowsEverything) {
  door_state().line_count = 1;
  keyboard_feed("ns\r");
  EXPECT_EQ(show_lines(200), 200);
  EXPECT_EQ(prompts(), 1u);
}

TEST_F(Paging, OtherAnswersAskAgain) {
  door_state().line_count = 1;
  // "q" is no valid answer and brings the prompt back; "y" then goes on. Both prompts belong to
  // the same page end.
  keyboard_feed("q\ry\r");
  EXPECT_EQ(show_lines(30), 30);
  EXPECT_EQ(prompts(), 2u);
}

TEST_F(Paging, FlagAnswerFlagsFilesAndAsksAgain) {
  DoorState& s = door_state();
  s.flagging_allowed = true;
  s.line_count = 24;
  // The first line flags the file, and the second, empty one answers the repeated prompt.
  keyboard_feed("f a.zip\r\r");
  EXPECT_FALSE(more_check());
  EXPECT_EQ(s.flagged_files, "A.ZIP");
  EXPECT_NE(traced().find("(F)lag"), std::string::npos);
}

TEST_F(Paging, PendingCommandLineSurvivesThePrompt) {
  DoorState& s = door_state();
  s.pending_input = "REST OF LINE";
  s.scratch_line = "WORD";
  s.line_count = 24;
  keyboard_feed("y\r");
  EXPECT_FALSE(more_check());
  // Reading an answer uses the same fields as the command line, so the prompt has to put both
  // back.
  EXPECT_EQ(s.pending_input, "REST OF LINE");
  EXPECT_EQ(s.scratch_line, "WORD");
  EXPECT_EQ(s.line_count, 1);
}

TEST_F(Paging, NoPromptForShortPagesAndSomeModes) {
  struct Case {
    int page_length;
    char mode;
  } cases[] = {{10, '-'}, {0, '-'}, {23, 'g'}, {23, 'k'}, {23, 'e'}};
  for (const Case& c : cases) {
    DoorState& s = door_state();
    s.user.bytes()[110] = std::uint8_t(c.page_length);
    s.mode_letter = c.mode;
    // Far beyond any of these page lengths, so only the length or the mode can hold the prompt
    // back.
    s.line_count = 100;
    EXPECT_FALSE(more_check()) << c.page_length << c.mode;
  }
  EXPECT_EQ(prompts(), 0u);
}

TEST_F(Paging, DisconnectedCallerStopsAtOnce) {
  door_state().dropped = true;
  EXPECT_TRUE(more_check());
  EXPECT_EQ(traced(), "");
}

}  // namespace
}  // namespace kelvarn::testing
