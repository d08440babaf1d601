// The local keyboard: terminal key sequences as BIOS key codes, and standard
// input as a terminal in raw mode.
#include "devices/keyboard.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

#include "devices/device_wait.h"
#include "platform/process_state.h"
#include "platform/pty.h"
#include "platform/terminal.h"

namespace kelvarn {
namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void TearDown() override {
    reset_process_state();  // the keyboard let go before its terminal
    pty_close(&pty_);
  }

  std::vector<int> keys() {
    std::vector<int> got;
    while (key_ready()) got.push_back(read_key());
    return got;
  }

  PtyPair pty_;
};

TEST_F(KeyboardTest, TerminalSequencesBecomeBiosCodes) {
  struct Case {
    std::string typed;
    std::vector<int> keys;
  } cases[] = {
      {"\x1bOP", {0, 59}},
      {"\x1b[11~", {0, 59}},
      {"\x1b[[A", {0, 59}},
      {"\x1b[21~", {0, 68}},
      {"\x1b[1;2P", {0, 84}},
      {"\x1b[23~", {0, 84}},
      {"\x1b[15;2~", {0, 88}},
      {"\x1b[34~", {0, 93}},
      {"\x1b[21;2~", {0, 93}},
      {"\x1bx", {0, 45}},
      {"\x1bN", {0, 49}},
      {"\x1b"
       "b",
       {0, 48}},
      {"\x1b[H", {0, 71}},
      {"\x1bOH", {0, 71}},
      {"\x1b[1~", {0, 71}},
      {"\x1b[5~", {0, 73}},
      {"\x1b[6~", {0, 81}},
      {"\x1b[A", {0, 72}},
      {"\x1b[B", {0, 80}},
      {"\x1b[1;5A", {0, 72}},
      {"\x1b", {27}},
      {"\x7f", {8}},
      {"a\r", {'a', 13}},
      {"\x1b[99~", {}},
      {"\x1b\x1b[A", {27, 0, 72}},
      // UTF-8 becomes code page 437; what it lacks, and what is no UTF-8, is dropped.
      {"\xc3\xa9", {130}},
      {"Gr\xc3\xbc\xc3\x9f", {'G', 'r', 129, 225}},
      {"\xe2\x96\x91\xe2\x94\x80", {176, 196}},
      {"a\xe2\x82\xac"
       "b",
       {'a', 'b'}},
      {"\xf0\x9f\x98\x80!", {'!'}},
      {"\xe9x", {'x'}},
      {"\xc3(", {'('}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.substr(1));
    keyboard_feed(c.typed);
    EXPECT_EQ(keys(), c.keys);
  }
}

TEST_F(KeyboardTest, ExtendedKeyIsZeroThenTheScanCode) {
  keyboard_push(0, 59);
  ASSERT_TRUE(key_ready());
  EXPECT_EQ(read_key(), 0);
  EXPECT_TRUE(key_ready());  // the scan code is pending
  EXPECT_EQ(read_key(), 59);
  EXPECT_FALSE(key_ready());
  EXPECT_EQ(read_key(), 255);  // no keyboard: nothing to wait for
}

TEST_F(KeyboardTest, TerminalIsRawWhileAttachedAndDecodedAsTyped) {
  ASSERT_TRUE(pty_open(&pty_));
  termios cooked{};
  tcgetattr(pty_.slave, &cooked);
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  tcsetattr(pty_.slave, TCSANOW, &cooked);

  keyboard_attach(pty_.slave);
  termios raw{};
  tcgetattr(pty_.slave, &raw);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);

  fd_write_all(pty_.master, "\x1b[24~x\x1b");  // Shift-F2, x, a lone Esc
  fd_look(pty_.slave, false, 1000);
  EXPECT_EQ(keys(), (std::vector<int>{0, 85, 'x', 27}));

  keyboard_suspend();
  tcgetattr(pty_.slave, &raw);
  EXPECT_NE(raw.c_lflag & ICANON, 0u);
  keyboard_resume();
  keyboard_attach(-1);
  termios after{};
  tcgetattr(pty_.slave, &after);
  EXPECT_EQ(after.c_lflag, cooked.c_lflag);
}

TEST_F(KeyboardTest, IdleWaitWakesForAKeyAndTakesItIn) {
  ASSERT_TRUE(pty_open(&pty_));
  keyboard_attach(pty_.slave);
  keyboard_push('a', 0);  // a key the door has not read yet
  fd_write_all(pty_.master, "b");
  auto start = std::chrono::steady_clock::now();
  device_wait(5000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  // Taken in, so the next wait sleeps again instead of waking at once.
  EXPECT_FALSE(fd_look(pty_.slave, false, 0).readable);
  EXPECT_EQ(keys(), (std::vector<int>{'a', 'b'}));
}

}  // namespace
}  // namespace kelvarn
