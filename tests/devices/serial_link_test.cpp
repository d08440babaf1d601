// The serial link on a pseudo-terminal pair: the door's side opens the slave by
// name as COM1, the test is the caller on the master.
#include "devices/serial_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "devices/screen.h"
#include "platform/local_sink.h"
#include "platform/process_state.h"
#include "platform/pty.h"
#include "platform/terminal.h"

namespace kelvarn {
namespace {

int cancel_hook_runs = 0;
void count_cancel() {
  ++cancel_hook_runs;
}

class SerialLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cancel_hook_runs = 0;
    ASSERT_TRUE(pty_open(&pty_));
    setenv("KELVARN_COM1", pty_.slave_path.c_str(), 1);
  }
  void TearDown() override {
    reset_process_state();  // the line closed before its terminal
    pty_close(&pty_);
    unsetenv("KELVARN_COM1");
  }

  void open_line(bool direct) {
    com_settings().local_login = false;
    com_settings().bios_mode = !direct;
    com_settings().on_cancel_output = count_cancel;
    com_open();
  }

  void caller_sends(std::string_view bytes) {
    ASSERT_TRUE(fd_write_all(pty_.master, bytes));
    fd_look(pty_.slave, false, 1000);  // until the bytes are across
  }

  // What the caller receives until the line stays quiet for `quiet_ms`.
  std::string caller_receives(int quiet_ms = 100) {
    std::string got;
    unsigned char buf[4096];
    while (fd_look(pty_.master, false, quiet_ms).readable) {
      long n = fd_read_some(pty_.master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
    }
    return got;
  }

  // Sends until the pty stops taking bytes, so that output stays queued.
  void fill_line() {
    std::string piece(200, 'x');
    for (int i = 0; i < 2000 && com_output_queued() < 1000; ++i) com_send(piece);
    ASSERT_GE(com_output_queued(), 1000u);
  }

  PtyPair pty_;
};

TEST_F(SerialLinkTest, CtrlSHoldsOutputAndTheNextByteReleasesItUndelivered) {
  open_line(true);
  caller_sends("\x13");
  com_send("hello");
  EXPECT_EQ(caller_receives(), "");
  EXPECT_EQ(com_output_queued(), 5u);

  caller_sends("q");
  com_service();
  EXPECT_EQ(caller_receives(), "hello");
  EXPECT_FALSE(com_char_ready());
}

TEST_F(SerialLinkTest, CtrlSIsAnOrdinaryKeyWhileTheKeyWaitAsksFor255) {
  open_line(true);
  com_settings().pause_char = 255;
  caller_sends("\x13");
  ASSERT_TRUE(com_char_ready());
  EXPECT_EQ(com_get_char(), 0x13);
  com_send("x");  // com_send makes Ctrl-S the pause character again
  EXPECT_EQ(com_settings().pause_char, 19);
}

TEST_F(SerialLinkTest, CtrlKEmptiesTheTransmitRingAndTellsTheConsole) {
  open_line(true);
  fill_line();
  caller_sends("\x0b");
  EXPECT_FALSE(com_char_ready());
  EXPECT_EQ(com_output_queued(), 0u);
  EXPECT_EQ(cancel_hook_runs, 1);
}

TEST_F(SerialLinkTest, ReceivedBytesByMode) {
  struct Case {
    bool direct;
    bool strip;
    std::string sent, delivered;
  } cases[] = {
      {true, false,
       "a\xE3"
       "b",
       "ab"},  // 227 is never stored in direct mode
      {true, true, "\xC1\xE3", "\x41"},
      {false, true, "\xC1\xE3\x0b\x13", "\xC1\xE3\x0b\x13"},  // BIOS: nothing filtered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    com_reset();
    open_line(c.direct);
    com_settings().strip_high_bit = c.strip;
    com_settings().pause_char = 255;
    caller_sends(c.sent);
    std::string got;
    while (com_char_ready()) got += static_cast<char>(com_get_char());
    EXPECT_EQ(got, c.delivered);
  }
}

TEST_F(SerialLinkTest, GetCharGives227WhenTheCallerHangsUp) {
  for (bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "direct" : "BIOS");
    com_reset();
    pty_close(&pty_);
    ASSERT_TRUE(pty_open(&pty_));
    setenv("KELVARN_COM1", pty_.slave_path.c_str(), 1);
    open_line(direct);
    caller_sends("k");
    EXPECT_TRUE(com_carrier());
    pty_close(&pty_);
    // A byte that came before the hang-up may still be read; then 227.
    std::uint8_t b = com_get_char();
    if (b == 'k') b = com_get_char();
    EXPECT_EQ(b, kCarrierLost);
    EXPECT_FALSE(com_carrier());
  }
}

TEST_F(SerialLinkTest, DrainEndsWhenTheCallerHangsUpWhilePaused) {
  open_line(true);
  caller_sends("\x13");
  com_send("held output");
  ASSERT_EQ(com_output_queued(), 11u);
  pty_close(&pty_);
  com_drain();  // would wait for ever for the released pause
  com_wait_output_below(0);
  EXPECT_FALSE(com_carrier());
  com_close();
}

TEST_F(SerialLinkTest, SendWaitsForRoomOnlyWhileTheCallerIsThere) {
  open_line(true);
  std::string piece(255, 'y');
  while (com_output_queued() <= 2700) com_send(piece);
  pty_close(&pty_);
  com_send(piece);  // the wait for room ends with the carrier
  EXPECT_LE(com_output_queued(), kComRingSize);
}

// The line takes a long text in pieces as it makes room: all of it arrives, in
// order, and a caller who hangs up midway ends the send.
TEST_F(SerialLinkTest, BiosSendOfMoreThanTheLineHoldsArrivesWhole) {
  open_line(false);
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i) + " ";
  std::string got;
  std::thread caller([&] { got = caller_receives(500); });
  com_send(text);
  caller.join();
  EXPECT_EQ(got, text);

  std::thread sender([&] { com_send(text); });  // nobody reads: the line fills
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  pty_close_master(&pty_);
  sender.join();
  EXPECT_FALSE(com_carrier());
}

TEST_F(SerialLinkTest, TransferBytesPassUnfilteredUntilTheHangUp) {
  open_line(true);
  com_settings().strip_high_bit = true;
  // Ctrl-S, Ctrl-K, 227 and bit 7 mean nothing to a file transfer.
  const std::string binary("\x13\x0b\xe3\xff\x00\x91 zmodem", 13);
  com_send("text first, ");  // what the ring holds goes out before
  caller_sends(binary);
  // Writing takes in nothing: the bytes that arrived stay transfer bytes.
  ASSERT_TRUE(com_transfer_write(reinterpret_cast<const unsigned char*>(binary.data()),
                                 binary.size()));
  EXPECT_EQ(caller_receives(), "text first, " + binary);
  std::string got;
  unsigned char buf[64];
  while (got.size() < binary.size()) {
    long n = com_transfer_read(buf, sizeof buf, 1000);
    ASSERT_GT(n, 0);
    got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  EXPECT_EQ(got, binary);
  EXPECT_EQ(com_transfer_read(buf, sizeof buf, 50), 0);  // a quiet line: the time-out
  EXPECT_EQ(cancel_hook_runs, 0);

  pty_close_master(&pty_);
  EXPECT_EQ(com_transfer_read(buf, sizeof buf, 1000), -1);
  EXPECT_FALSE(com_transfer_write(buf, 1));
}

// A receiver's answers waiting unread (a ZACK while the door streams) make the
// line readable: a write into a full line must still wait for room, not give up.
TEST_F(SerialLinkTest, TransferWriteWaitsForRoomWhileAnswersWaitUnread) {
  open_line(true);
  caller_sends("answer");
  const std::string bulk(1 << 20, 'z');
  std::string got;
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a slow reader
    while (got.size() < bulk.size()) {
      std::string piece = caller_receives(2000);
      if (piece.empty()) break;
      got += piece;
    }
  });
  EXPECT_TRUE(com_transfer_write(reinterpret_cast<const unsigned char*>(bulk.data()),
                                 bulk.size()));
  caller.join();
  EXPECT_EQ(got.size(), bulk.size());
}

TEST_F(SerialLinkTest, OpenMakesTheLineRawAndCloseRestoresIt) {
  termios cooked{};
  ASSERT_EQ(tcgetattr(pty_.slave, &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO;
  cooked.c_iflag |= ICRNL | IXON;
  cooked.c_oflag |= OPOST;
  cooked.c_cflag = (cooked.c_cflag & ~CSIZE) | CS7 | PARENB;
  ASSERT_EQ(tcsetattr(pty_.slave, TCSANOW, &cooked), 0);
  tcgetattr(pty_.slave, &cooked);

  open_line(true);
  termios during{};
  tcgetattr(pty_.slave, &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_cflag, cooked.c_cflag);  // speed, size, parity untouched

  com_close();
  termios after{};
  tcgetattr(pty_.slave, &after);
  EXPECT_EQ(after.c_lflag, cooked.c_lflag);
  EXPECT_EQ(after.c_iflag, cooked.c_iflag);
  EXPECT_EQ(after.c_oflag, cooked.c_oflag);
  EXPECT_TRUE(com_settings().bios_mode);
  com_send("after close");  // still goes out, through BIOS mode
  EXPECT_NE(caller_receives().find("after close"), std::string::npos);
}

// Both ends of a pseudo-terminal share its settings: what the other end sets
// (as lrzsz's sz does as it starts) takes the door's line out of raw mode
// until the transfer puts raw mode back; com_close still restores the settings
// com_open found.
TEST_F(SerialLinkTest, TransferTakesBackRawModeTheOtherEndChanged) {
  termios found{};
  ASSERT_EQ(tcgetattr(pty_.slave, &found), 0);
  open_line(true);
  termios theirs{};
  ASSERT_EQ(tcgetattr(pty_.master, &theirs), 0);
  theirs.c_iflag |= IXON | BRKINT | ICRNL;
  theirs.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(tcsetattr(pty_.master, TCSANOW, &theirs), 0);
  termios during{};
  tcgetattr(pty_.slave, &during);
  ASSERT_NE(during.c_iflag & IXON, 0u);  // the shared settings changed

  com_transfer_reclaim_settings();
  tcgetattr(pty_.slave, &during);
  EXPECT_EQ(during.c_iflag & (IXON | BRKINT | ICRNL), 0u);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  caller_sends(std::string("\x13\x11\r", 3));  // pass as they are, nothing held
  unsigned char buf[8];
  EXPECT_EQ(com_transfer_read(buf, sizeof buf, 1000), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), std::string("\x13\x11\r", 3));

  com_close();
  termios after{};
  tcgetattr(pty_.slave, &after);
  EXPECT_EQ(after.c_iflag, found.c_iflag);
  EXPECT_EQ(after.c_lflag, found.c_lflag);
}

TEST_F(SerialLinkTest, LoweringDtrWithoutModemLinesEndsTheConnection) {
  open_line(false);
  pty_close_slave(&pty_);  // only the door holds the line now
  com_raise_dtr();
  EXPECT_TRUE(com_carrier());
  com_lower_dtr();
  EXPECT_FALSE(com_carrier());
  unsigned char b;
  fd_look(pty_.master, false, 1000);
  EXPECT_LT(fd_read_some(pty_.master, &b, 1), 0);  // the caller sees the hang-up
}

TEST_F(SerialLinkTest, LocalLoginAndUnnamedPortHaveNoCarrier) {
  std::string local;
  set_local_sink([&](std::string_view t) { local += t; });
  com_open();  // a local login opens nothing
  EXPECT_FALSE(com_carrier());
  EXPECT_EQ(local, "");

  com_reset();
  unsetenv("KELVARN_COM1");
  open_line(true);
  EXPECT_NE(local.find("KELVARN_COM1"), std::string::npos);
  EXPECT_FALSE(com_carrier());
  EXPECT_EQ(com_get_char(), kCarrierLost);
  com_send("nowhere");
  unsigned char byte = 0;
  EXPECT_EQ(com_transfer_read(&byte, 1, 10), -1);
}

TEST_F(SerialLinkTest, InheritedDescriptorServesAsTheLine) {
  setenv("KELVARN_COM1", ("fd:" + std::to_string(pty_.slave)).c_str(), 1);
  open_line(true);
  com_send("via fd");
  EXPECT_EQ(caller_receives(), "via fd");
  com_reset();  // an inherited descriptor is left open
  EXPECT_GE(fcntl(pty_.slave, F_GETFD), 0);
}

TEST_F(SerialLinkTest, CallerOnASocketHangsUpWithoutEndingTheDoor) {
  for (bool hang_up_first : {true, false}) {
    SCOPED_TRACE(hang_up_first ? "caller hangs up" : "door lowers DTR");
    com_reset();
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    setenv("KELVARN_COM1", ("fd:" + std::to_string(sv[0])).c_str(), 1);
    open_line(true);
    com_send("hi");
    char buf[8] = {};
    ASSERT_EQ(read(sv[1], buf, sizeof buf), 2);
    EXPECT_TRUE(com_carrier());
    if (hang_up_first) {
      shutdown(sv[1], SHUT_RD);  // the door's next write meets a reader gone
      com_send("to nobody");     // no SIGPIPE
      EXPECT_FALSE(com_carrier());
      close(sv[1]);
      EXPECT_EQ(com_get_char(), kCarrierLost);
    } else {
      com_lower_dtr();
      EXPECT_EQ(read(sv[1], buf, sizeof buf), 0);  // the caller sees the end
      EXPECT_GE(fcntl(sv[0], F_GETFD), 0);         // the inherited number stays taken
      close(sv[1]);
    }
    EXPECT_FALSE(com_carrier());
    close(sv[0]);
  }
}

TEST_F(SerialLinkTest, ModePErasesSentEscapeSequencesLocally) {
  com_settings().local_display = false;
  open_line(false);
  screen_write("abcdefgh");
  com_send("\x1b[31m");
  EXPECT_EQ(where_x(), 4);
  EXPECT_EQ(screen_line_text(1).substr(0, 9), "abc      ");
  EXPECT_EQ(caller_receives(), "\x1b[31m");
}

}  // namespace
}  // namespace kelvarn
