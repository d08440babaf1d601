// The door's console as a whole process sets it up: run in a child process, so
// that its standard descriptors can be what a BBS hands the door.
#include "devices/local_console.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "devices/keyboard.h"
#include "devices/screen.h"
#include "devices/screen_output.h"
#include "devices/serial_link.h"
#include "platform/local_sink.h"
#include "platform/pty.h"

namespace kelvarn {
namespace {

// Runs `body` in a child; its result is the child's exit code (0 = all held).
int in_child(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(LocalConsoleTest, LocalTextGoesToTheScreenAndAPipeGetsThePlainLog) {
  EXPECT_EQ(in_child([] {
              int out[2];
              if (pipe(out) != 0) return 1;
              dup2(out[1], STDOUT_FILENO);
              local_console_start();
              if (screen_output_mode() != ScreenOutput::plain) return 2;
              local_write("DOS error [file not found] on X\r\n");
              if (screen_line_text(1).substr(0, 9) != "DOS error" || where_y() != 2)
                return 3;
              char buf[64] = {};
              if (read(out[0], buf, sizeof buf - 1) <= 0) return 4;
              if (std::string(buf) != "DOS error [file not found] on X\n") return 5;
              local_console_stop();
              return 0;
            }),
            0);
}

TEST(LocalConsoleTest, CallerOnStandardDescriptorsGetsNoLocalScreenOrKeyboard) {
  EXPECT_EQ(in_child([] {
              PtyPair pty;
              int err[2];
              if (!pty_open(&pty) || pipe(err) != 0) return 1;
              dup2(pty.slave, STDIN_FILENO);
              dup2(pty.slave, STDOUT_FILENO);
              dup2(err[1], STDERR_FILENO);
              setenv("KELVARN_COM1", pty.slave_path.c_str(), 1);
              local_console_start();
              if (screen_output_mode() != ScreenOutput::plain) return 2;
              if (keyboard_fd() != -1) return 3;

              setenv("KELVARN_COM1", "fd:0", 1);
              com_settings().local_login = false;
              com_settings().bios_mode = false;
              com_open();
              local_write("for the sysop\r\n");
              com_send("for the caller");
              com_drain();
              char buf[256] = {};
              usleep(100000);
              long n = read(pty.master, buf, sizeof buf - 1);
              if (n <= 0 || std::string(buf, n) != "for the caller") return 6;
              if (read(err[0], buf, sizeof buf) <= 0) return 7;  // the log went to stderr
              return 0;
            }),
            0);
}

}  // namespace
}  // namespace kelvarn
