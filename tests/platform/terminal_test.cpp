#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/pty.h"

namespace kelvarn {
namespace {

bool pipe_signal_pending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

bool pipe_signal_blocked() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, SIGPIPE) == 1;
}

// The lines the door writes to, each with its reader gone: the write fails,
// and SIGPIPE (whose default would end the process here) is neither raised,
// nor left pending or blocked. Each kind is written both as found by
// fd_pipe_signal and with the signal blocked, the form for any descriptor.
TEST(FdWriteSome, AReaderGoneIsAnErrorOfTheWriteNeverASignal) {
  struct sigaction dfl {
  }, before{};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, &before);
  struct Line {
    const char* what;
    PipeSignal expected;
    int write_fd = -1;
  };
  int p[2], sv[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  PtyPair pty;
  ASSERT_TRUE(pty_open(&pty));
  close(p[0]);
  close(sv[1]);
  pty_close_master(&pty);
  const Line lines[] = {{"pipe", PipeSignal::blocked, p[1]},
                        {"socket", PipeSignal::socket, sv[0]},
                        {"pseudo-terminal", PipeSignal::never, pty.slave}};
  const unsigned char byte = 'x';
  for (const Line& line : lines) {
    SCOPED_TRACE(line.what);
    EXPECT_EQ(fd_pipe_signal(line.write_fd), line.expected);
    for (PipeSignal kind : {fd_pipe_signal(line.write_fd), PipeSignal::blocked}) {
      EXPECT_EQ(fd_write_some(line.write_fd, &byte, 1, kind), -1);
      EXPECT_FALSE(fd_write_all(line.write_fd, "xy", kind));
      EXPECT_FALSE(pipe_signal_pending());
      EXPECT_FALSE(pipe_signal_blocked());
    }
  }
  close(p[1]);
  close(sv[0]);
  pty_close(&pty);
  sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
}  // namespace kelvarn
