/*
 * Checks the caller log's fixed-size entries, where they are appended, and the copies that go to
 * the caller's display and the printer. log_line() indents its text while log_raw() writes it from
 * the first column; both fill the entry to 64 bytes. The echo and the printer copy depend on
 * settings in door_state(), and the log entry is written with or without them.
 */
#include "runtime/caller_log.h"

#include <stdlib.h>

#include "runtime/door_state.h"
#include "tests/common/runtime_fixture.h"

namespace kelvarn::testing {
namespace {

class CallerLog : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    door_state().board.caller_log_path = "C:\\PCB\\CALLER";
    // Tests compare the whole log or expect no file at all, so each one begins without it.
    hub.remove("PCB/CALLER");
  }
};

TEST_F(CallerLog, EntriesAreSixtyFourBytes) {
  const std::string seventy(70, 'x');
  log_line("Closed.", false);
  log_line(seventy, false);
  log_raw("12-22-26 (02:01)  SAMPLE CALLER Off Abnormally", false);
  // An entry is 62 characters and CR LF. The six-character indent leaves 56 for the text, so
  // "Closed." gets 49 blanks and the seventy x's lose 14.
  EXPECT_EQ(caller_log(),
            "      Closed." + std::string(49, ' ') + "\r\n" +  //
                "      " + std::string(56, 'x') + "\r\n" +
                log_entry("12-22-26 (02:01)  SAMPLE CALLER Off Abnormally"));
}

TEST_F(CallerLog, AppendsAtTheTextEnd) {
  // End-of-file marks (0x1A) after the last entry are overwritten, one or several; otherwise text
  // readers would stop before the new entry.
  const std::pair<std::string, std::string> cases[] = {
      {log_entry("first"), log_entry("first")},
      {log_entry("first") + "\x1a", log_entry("first")},
      {log_entry("first") + "\x1a\x1a\x1a", log_entry("first")},
  };
  for (const auto& [before, kept] : cases) {
    hub.write("PCB/CALLER", before);
    log_line("next", false);
    EXPECT_EQ(caller_log(), kept + log_entry("      next"));
  }
}

TEST_F(CallerLog, ShortNameTurnsTheLogOff) {
  // A name of two characters or fewer, such as a bare drive, means no log: nothing is written and
  // nothing is reported.
  door_state().board.caller_log_path = "C:";
  log_line("lost", false);
  door_state().board.caller_log_path = "";
  log_line("lost", false);
  EXPECT_FALSE(hub.exists("PCB/CALLER"));
  EXPECT_EQ(console, "");
}

TEST_F(CallerLog, EchoShowsTheEntryWithoutItsIndentation) {
  trace_output();
  log_line("Carrier Lost ...", true);
  door_state().graphics = true;
  log_line("Keyboard Time Expired!", true);
  EXPECT_EQ(traced(), "Carrier Lost ...\r\n\x1b[1;37mKeyboard Time Expired!\r\n");
  EXPECT_EQ(caller_log(), log_entry("      Carrier Lost ...") +
                              log_entry("      Keyboard Time Expired!"));
}

TEST_F(CallerLog, EchoAfterOutputWasStoppedSendsNoColour) {
  door_state().graphics = true;
  // With output stopped the text is still echoed, but the colour sequence that graphics would put
  // before it is left out.
  door_state().line_count = kLinesStop;
  trace_output();
  log_line("Time Limit Exceeded!", true);
  EXPECT_EQ(traced(), "Time Limit Exceeded!\r\n");
}

TEST_F(CallerLog, PrinterCopyLeavesEscapeSequencesOut) {
  setenv("KELVARN_LPT1", hub.path("PRINTER").c_str(), 1);
  door_state().board.printer_number = "1";
  print_copy("\x1b[1;31mHello\x1b[0m");
  // The literal is split because "\x1b7a" would be read as one hex escape. ESC 7 is dropped as a
  // two-character sequence and the lone ESC at the end goes too, which leaves "a".
  print_copy(
      "\x1b"
      "7a\x1b");
  // This flag makes log_line() print as well; the printed line has its own deeper indent and no
  // padding to 64 bytes.
  door_state().pcboard.set_printer_flag("-1");
  log_line("Opened.", false);
  unsetenv("KELVARN_LPT1");
  EXPECT_EQ(hub.read("PRINTER"), "Helloa          Opened.\r\n");
  EXPECT_EQ(caller_log(), log_entry("      Opened."));
}

TEST_F(CallerLog, NoPrinterNoCopy) {
  // Without the variable there is nowhere to print, and the log entry must be written all the
  // same.
  unsetenv("KELVARN_LPT1");
  door_state().board.printer_number = "1";
  door_state().pcboard.set_printer_flag("-1");
  log_line("Opened.", false);
  EXPECT_EQ(caller_log(), log_entry("      Opened."));
}

}  // namespace
}  // namespace kelvarn::testing
