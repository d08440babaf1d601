/*
 * Runs the sysop's shell from the door and checks that the terminal is handed over in line mode
 * and taken back raw, and that caller, sysop and log get their own messages. The fixture writes a
 * small script to stand as the command interpreter, and a pseudo-terminal plays the sysop's screen
 * and keyboard. The script records the terminal settings it finds, which the test reads after the
 * shell has ended. The choice of interpreter is tested apart, through the SHELL environment
 * variable.
 */
#include "console/sysop_shell.h"

#include <sys/stat.h>
#include <termios.h>

#include <cstdlib>
#include <string>

#include "console/sysop_key.h"
#include "devices/keyboard.h"
#include "platform/process_state.h"
#include "platform/pty.h"
#include "runtime/door_state.h"
#include "runtime/keys.h"
#include "tests/console/console_fixture.h"

namespace kelvarn::testing {
namespace {

class SysopShell : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    DoorState& s = door_state();
    s.board.board_sysop_name = "OTTO";
    s.program_name = "Zevlan";
    s.start_directory = hub.root();
    // A script for the interpreter: it notes how it found its terminal.
    hub.write("SHELL.SH", "#!/bin/sh\nstty -a > " + hub.path("SEEN") + " 2>&1\n");
    // The script is run as a program, so it needs the execute permission that a freshly written
    // file lacks.
    chmod(hub.path("SHELL.SH").c_str(), 0755);
    s.command_interpreter = hub.path("SHELL.SH");
  }
  void TearDown() override {
    reset_process_state();  // the keyboard let go before its terminal
    pty_close(&terminal);
    ConsoleTest::TearDown();
  }
  // The sysop's terminal, in its ordinary line mode until the keyboard takes it.
  void sysop_terminal() {
    ASSERT_TRUE(pty_open(&terminal));
    termios t;
    ASSERT_EQ(tcgetattr(terminal.slave, &t), 0);
    // Line mode is set before the keyboard attaches, because these are the settings it has to give
    // back to the shell.
    t.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(terminal.slave, TCSANOW, &t), 0);
    keyboard_attach(terminal.slave);
  }
  bool line_mode() const {
    termios t;
    // A failed query also counts as not in line mode, so a test that expects false relies on the
    // terminal being open.
    return tcgetattr(terminal.slave, &t) == 0 && (t.c_lflag & ICANON);
  }
  PtyPair terminal;
};

TEST_F(SysopShell, TerminalGoesToTheShellAndComesBack) {
  sysop_terminal();
  // The keyboard must have made the terminal raw first, or finding line mode in the shell would
  // prove nothing.
  ASSERT_FALSE(line_mode());
  keyboard_push(0, kScanF5);
  EXPECT_EQ(get_key(), kKeyNone);
  ASSERT_TRUE(hub.exists("SEEN"));
  std::string seen = hub.read("SEEN");
  // stty writes "-icanon" when line mode is off, so the blank before the word is what tells on
  // from off.
  EXPECT_NE(seen.find(" icanon"), std::string::npos) << seen;  // the shell had line mode
  EXPECT_FALSE(line_mode());  // the keyboard is raw again

  DoorState& s = door_state();
  std::string t = traced();
  EXPECT_NE(t.find("\r\n\r\nOTTO has exited to DOS.  Please wait..."), std::string::npos);
  EXPECT_NE(t.find("\r\n\r\nI'm back.  Thanks for waiting!\r\n"), std::string::npos);
  EXPECT_NE(console.find("\r\nType EXIT to return to Zevlan\r\n"), std::string::npos);
  std::string log = caller_log();
  EXPECT_NE(log.find("      Sysop exited to DOS at 02:01"), std::string::npos);
  EXPECT_NE(log.find("      Sysop back from DOS at 02:01"), std::string::npos);
  EXPECT_EQ(t.find("Sysop exited"), std::string::npos);  // logged, not shown
  // As after a chat, one return is left typed so that the interrupted prompt can go on.
  EXPECT_EQ(s.type_ahead, "\r");
  EXPECT_EQ(s.line_count, kLinesStop);
}

// No terminal is attached here, so F5 is refused with a message on the local console and the
// script never runs.
TEST_F(SysopShell, WithoutALocalTerminalThereIsNoShell) {
  keyboard_push(0, kScanF5);
  get_key();
  EXPECT_FALSE(hub.exists("SEEN"));
  EXPECT_EQ(traced(), "");
  EXPECT_NE(console.find("No local terminal"), std::string::npos);
}

TEST_F(SysopShell, MissingInterpreterIsReportedAndTheDoorGoesOn) {
  sysop_terminal();
  door_state().command_interpreter = hub.path("NO-SUCH-SHELL");
  sysop_shell();
  EXPECT_NE(console.find("Can't run " + hub.path("NO-SUCH-SHELL")), std::string::npos);
  // The caller has already been told to wait, so the closing message must follow even when the
  // interpreter can't be started.
  EXPECT_NE(traced().find("I'm back."), std::string::npos);
}

TEST_F(SysopShell, InterpreterFromComspecElseShellElseBinSh) {
  const char* saved = std::getenv("SHELL");
  // The value is copied because setenv and unsetenv may invalidate the pointer that getenv
  // returned.
  std::string saved_shell = saved ? saved : "";
  struct Case {
    const char* comspec;
    const char* shell;
    const char* used;
  } cases[] = {{"/bin/comspec", "/bin/zsh", "/bin/comspec"},
               {"", "/bin/zsh", "/bin/zsh"},
               {"", nullptr, "/bin/sh"}};
  for (const Case& c : cases) {
    door_state().command_interpreter = c.comspec;
    if (c.shell)
      setenv("SHELL", c.shell, 1);
    else
      unsetenv("SHELL");
    EXPECT_EQ(shell_program(), c.used);
  }
  // The environment belongs to the whole process, so SHELL is put back, or removed again if it
  // wasn't set, before later tests run.
  if (saved)
    setenv("SHELL", saved_shell.c_str(), 1);
  else
    unsetenv("SHELL");
}

}  // namespace
}  // namespace kelvarn::testing
