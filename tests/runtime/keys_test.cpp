/*
 * Exercises the key reader: where keys come from, how long it waits, and what ends the wait.
 * get_key() takes type-ahead first, then the input file, then the keyboard or the line, and
 * returns kKeyGone once the caller is dropped. Tests with a remote caller open a pseudo-terminal,
 * write to its master end as the caller, and must reset the link and close the terminal before
 * opening another.
 */
#include "runtime/keys.h"

#include <algorithm>

#include "devices/keyboard.h"
#include "devices/screen.h"
#include "devices/serial_link.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "runtime/clock_text.h"
#include "runtime/door_state.h"
#include "tests/common/runtime_fixture.h"

namespace kelvarn::testing {
namespace {

class Keys : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    virtual_clock(2, 1, 0);
    DoorState& s = door_state();
    s.board.caller_log_path = "C:\\PCB\\CALLER";
    logged_on();
    // Removed last, so that caller_log() shows just what the test itself causes.
    hub.remove("PCB/CALLER");
  }
  // A remote caller on the test's pseudo-terminal.
  void remote_caller(bool direct) {
    caller_line();
    door_state().local_login = false;
    ComSettings& com = com_settings();
    com.local_login = false;
    com.com_port = 0;
    // Direct access and BIOS mode exclude each other; the tests that loop over `direct` cover both
    // paths.
    com.bios_mode = !direct;
    com_open();
  }
  void caller_types(std::string_view bytes) {
    // A failed ASSERT leaves this helper only, not the calling test.
    ASSERT_EQ(
        fd_write_some(line.master, reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size()),
        long(bytes.size()));
  }
};

TEST_F(Keys, TypeAheadThenInputFileThenKeyboard) {
  DoorState& s = door_state();
  // Each source holds different letters, so "abcde" proves the order. Reaching the end of the file
  // also closes it and clears input_from_file.
  s.type_ahead = "ab";
  hub.write("KEYS.TXT", "cd");
  assign_dos_text(s.input_file, "C:\\KEYS.TXT");
  ASSERT_EQ(text_open_read(s.input_file), 0);
  s.input_from_file = true;
  keyboard_feed("e");
  std::string got;
  for (int i = 0; i < 5; ++i) got.push_back(char(get_key()));
  EXPECT_EQ(got, "abcde");
  EXPECT_FALSE(s.input_from_file);
  EXPECT_FALSE(text_is_open(s.input_file));
}

TEST_F(Keys, SysopKeysAndTheLostByteGiveNoKey) {
  keyboard_push(0, 59);
  EXPECT_EQ(get_key(), kKeyNone);
  // 227 is the byte edit_line() leaves in the line for a lost caller, so it must not arrive as an
  // ordinary key.
  keyboard_push(227, 0);
  EXPECT_EQ(get_key(), kKeyNone);
  EXPECT_FALSE(key_waiting());
}

TEST_F(Keys, TimedWaitEndsAfterItsTimeOrAtMidnight) {
  std::int32_t start = millis_of_day();
  EXPECT_EQ(get_key_timed(10000), kKeyNone);
  EXPECT_GE(millis_of_day() - start, 10000);
  EXPECT_LT(millis_of_day() - start, 10500);

  keyboard_feed("k");
  EXPECT_EQ(get_key_timed(10000), 'k');

  virtual_clock(23, 59, 58);
  logged_on();
  EXPECT_EQ(get_key_timed(10000), kKeyNone);
  EXPECT_EQ(minutes_of_day(), 0);  // ended as midnight passed, not 10 s later
  EXPECT_LT(seconds_of_day(), 2);
}

TEST_F(Keys, CallersKeysArriveOverTheLine) {
  for (bool direct : {true, false}) {
    SCOPED_TRACE(direct);
    remote_caller(direct);
    caller_types("x");
    EXPECT_EQ(get_key_timed(10000), 'x');
    caller_types("\x13");
    EXPECT_EQ(get_key(), 0x13);  // Ctrl-S is an ordinary key while keys are awaited
    EXPECT_FALSE(door_state().dropped);
    com_reset();
    pty_close(&line);
  }
}

TEST_F(Keys, LostCarrierDisconnectsTheCaller) {
  for (char mode : {'-', 'N', 'C'}) {
    SCOPED_TRACE(mode);
    hub.remove("PCB/CALLER");
    // A dropped caller stays dropped, so the flag is cleared before each mode.
    door_state().dropped = false;
    door_state().mode_letter = mode;
    remote_caller(true);
    // Closing the master end is what the link sees as a lost carrier.
    pty_close_master(&line);
    EXPECT_EQ(get_key(), kKeyGone);
    EXPECT_TRUE(door_state().dropped);
    EXPECT_EQ(get_key_timed(10000), kKeyGone);
    // The loss is logged in modes '-' and 'N' but not in 'C', although the caller is dropped in
    // all three.
    bool logged = mode != 'C';
    EXPECT_EQ(caller_log(), logged ? log_entry("      Carrier Lost ...") : "");
    com_reset();
    pty_close(&line);
  }
}

TEST_F(Keys, NoCarrierCheckAfterSignOff) {
  remote_caller(true);
  pty_close_master(&line);
  door_state().signed_off = true;
  carrier_check();
  EXPECT_FALSE(door_state().dropped);
}

TEST_F(Keys, KeyboardTimeOutRemindsThenDisconnects) {
  DoorState& s = door_state();
  s.board.keyboard_timeout = 3;
  s.credit_rate = '5';
  trace_output();
  std::int32_t start = seconds_of_day();
  EXPECT_EQ(get_key(), kKeyGone);
  // The limit is in minutes: 3 * 60 = 180 seconds without a key.
  EXPECT_EQ(seconds_of_day() - start, 180);
  EXPECT_TRUE(s.dropped);
  EXPECT_EQ(s.credit_rate, '5');  // the idle rate is only in force while waiting
  const std::string shown = traced();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\x07'),
            8);  // 4 a minute from the 2nd
  EXPECT_NE(shown.find("Keyboard Time Expired!\r\n"), std::string::npos);
  EXPECT_EQ(caller_log(), log_entry("      Keyboard Time Expired!"));
}

TEST_F(Keys, OffHookSequence) {
  remote_caller(true);
  door_state().board.off_hook_command = "ATH1";
  go_off_hook();
  // The caller receives two line ends and then the command between carriage returns. The "Going
  // Off-Hook ..." notice appears on the local screen only.
  EXPECT_EQ(received(), "\r\n\r\n\rATH1\r");
  EXPECT_EQ(screen_line_text(2).substr(0, 18), "Going Off-Hook ...");
}

}  // namespace
}  // namespace kelvarn::testing
