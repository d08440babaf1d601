// build/kelvarn started as the BBS starts it, for whole-program tests: the
// caller's line is a pseudo-terminal pair (the door gets the slave as
// KELVARN_COM1, the test holds the master), the hub is a TempHub mapped with
// KELVARN_DRIVES, standard output is a pipe (so the local console is a plain
// text log), and the clock optionally starts at a chosen time and keeps running.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/child_process.h"
#include "tests/common/hub_files.h"

namespace kelvarn::testing {

// libfaketime, wherever the system keeps it ("" when it is not there). A
// program run with it as LD_PRELOAD and FAKETIME="@2026-12-22 02:01:00" starts
// at that time and its clock keeps running. (Not the faketime wrapper: that
// one names its shared clock after its own pid in /dev/shm and will not start
// when a killed wrapper left the name behind and the pid has come round.)
std::string faketime_library();

struct DoorOptions {
  // The command line after the program name. The default is what a hub's door
  // batch passes: CONFIG_FILE SYSTEM_DIR network-dir PKZIP-dir roster-dir.
  std::vector<std::string> args = {"NONE", "C:\\PCB", "C:\\NET\\", "C:\\PKZIP\\",
                                   "C:\\ROSTER\\"};
  std::string clock;  // "2026-12-22 02:01:00" (UTC): the door's clock starts there
  bool line = true;   // false: no KELVARN_COM1 at all
  std::vector<std::pair<std::string, std::string>> env;  // extra variables
  // The door leads a session of its own with the line as its controlling
  // terminal, as on a BBS line: the caller's hang-up sends it SIGHUP, and
  // signal() reaches the door and nothing else.
  bool own_session = false;
  bool keyboard = false;  // true: standard input is a terminal, the local keyboard
};

class DoorProcess {
 public:
  DoorProcess(const TempHub& hub, const DoorOptions& options = {});
  ~DoorProcess();  // kills the door's process group if it still runs
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // Reads the line until the caller has received `text`; false after timeout.
  bool wait_for_caller_text(std::string_view text, int timeout_ms = 20000);
  // Sends bytes as the caller.
  void send(std::string_view bytes);
  // Closes the test's end of the line: the caller hangs up.
  void hang_up();
  // Sends a signal to the process started (the door itself with own_session).
  void signal(int sig);
  // The pty master, for a node peer that drives the line itself (-1 after hang_up).
  int line_fd() const { return master_; }
  // Types bytes at the local keyboard (DoorOptions::keyboard), as a terminal sends them.
  void type_locally(std::string_view bytes);

  // Waits for the door to end, reading everything it writes. Returns its exit
  // code, 128 + N for a signal, or -1 when it did not end in time (it is killed).
  // With `hang_up_on`, the caller hangs up once he has received that text.
  int wait(int timeout_ms = 60000, std::string_view hang_up_on = {});

  const std::string& caller_received() const { return caller_; }
  const std::string& local_console() const { return console_; }
  const std::string& error_output() const { return errors_; }

 private:
  void pump(int timeout_ms);

  ChildProcess door_;
  int master_ = -1;
  int keyboard_ = -1;  // master of the keyboard's terminal
  int stdout_ = -1;
  int stderr_ = -1;
  std::string caller_, console_, errors_;
};

// The start of the first ZMODEM header the door's receiver sends: a node that
// hangs up here has nothing to send.
inline constexpr char kZmodemHeader[] =
    "**\x18"
    "B";

// Starts the door, lets it run to its end and returns the exit code.
struct DoorResult {
  int exit_code;
  std::string caller_received;
  std::string local_console;
};
DoorResult run_door(const TempHub& hub, const DoorOptions& options = {},
                    std::string_view hang_up_on = {});

}  // namespace kelvarn::testing
