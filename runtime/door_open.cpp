/*
 * A run is brought up in two steps: runtime_init resets the door state and fills it from the
 * parameters, then door_open loads the BBS's files, or makes up a sysop session for LOCAL, and
 * opens the line. The loaders hand results on through the door state, so their order matters: the
 * caller's record number and the USERS path must be known before the user record is read. Errors
 * on the way end the process instead of returning.
 */
#include "runtime/door_open.h"

#include <cstdlib>

#include "devices/local_console.h"
#include "devices/screen.h"
#include "devices/serial_link.h"
#include "platform/local_sink.h"
#include "platform/working_directory.h"
#include "runtime/caller_log.h"
#include "runtime/clock_text.h"
#include "runtime/console_hooks.h"
#include "runtime/door_state.h"
#include "runtime/fatal_error.h"
#include "runtime/keys.h"
#include "runtime/time_limits.h"
#include "support/dos_file.h"
#include "support/env_flag.h"
#include "support/name_text.h"

namespace kelvarn {

namespace {

constexpr std::size_t kCallerNameLimit = 30;
constexpr std::size_t kFirstNameLimit = 20;
constexpr std::int16_t kLocalTimeAllowed = 120;

bool deletes_door_bat(char mode) {
  return mode == '-' || mode == 'N' || mode == 'R';
}

// The pause leaves the message readable before the local console stops. The exit code is 0, as for
// a normal end, and the batch file is deleted only for the three modes listed above.
[[noreturn]] void no_caller_exit() {
  DoorState& s = door_state();
  local_write("User not logged in or Invalid PCBOARD.SYS!\r\n");
  if (deletes_door_bat(s.mode_letter)) dos_delete(s.door_bat_path);
  delay_ms(2000);
  local_console_stop();
  std::exit(0);
}

void read_pcboard_sys() {
  DoorState& s = door_state();
  int handle = dos_open(s.pcboard_sys_path, kAccessRead);
  if (handle < 0) open_error();
  dos_read_block(handle, s.pcboard.bytes().data(), PcboardSys::kSize);
  dos_close(handle);

  std::string record = s.pcboard.user_record_text();
  // This is tested before any caller field is used. Two blanks are also what door_close leaves in
  // the record after a dropped caller.
  if (record == "  " || record == "-1") no_caller_exit();
  s.local_login = s.pcboard.connect_speed()[0] == 'L';
  s.baud_text = trim_right(s.pcboard.connect_speed());
  s.graphics = s.pcboard.graphics_mode() == 'Y';
  s.caller_first_name = trim_right(s.pcboard.first_name()).substr(0, kFirstNameLimit);
}

// Must follow read_pcboard_sys, which sets local_login. The defaults are set first, so they hold
// for "NONE", for an empty first line and for a local login, although a named file must still open
// in the last two cases.
void read_config_line() {
  DoorState& s = door_state();
  s.start_directory = current_directory();
  com_settings().bios_mode = true;
  com_settings().local_display = true;
  if (s.config_file == "NONE") return;
  DosText file;
  assign_dos_text(file, s.config_file);
  if (text_open_read(file) != 0) open_error();
  std::string line;
  text_read_line(file, line, 256);
  text_close(file);
  upcase_text(line);
  if (s.local_login || line.empty()) return;
  // Only the first letter of the first line counts, in either case.
  if (line[0] == 'I' || line[0] == 'H') com_settings().bios_mode = false;
  if (line[0] == 'P') com_settings().local_display = false;
}

void read_user_record() {
  DoorState& s = door_state();
  int handle = dos_open(s.board.users_path, kAccessReadWrite);
  if (handle < 0) open_error();
  std::int16_t n = s.pcboard.user_record();
  bool read =
      n >= 1 &&
      dos_seek_record(handle, std::uint32_t(n - 1), UserRecord::kSize, kSeekStart) >= 0 &&
      dos_read_block(handle, s.user.bytes().data(), UserRecord::kSize) ==
          long(UserRecord::kSize);
  dos_close(handle);
  // A short read counts as a failure too: door_close writes the whole record back, so a partly
  // filled one must not get that far.
  if (!read) error_exit("Error reading USER record");
  // In local mode the name "SYSOP" set by local_defaults stays.
  if (!s.local_mode)
    s.caller_name = trim_right(s.pcboard.full_name()).substr(0, kCallerNameLimit);
}

// Fills in by hand the fields that read_pcboard_sys would otherwise supply, so that the rest of
// the runtime needs no special case for them.
void local_defaults() {
  DoorState& s = door_state();
  PcboardSys& p = s.pcboard;
  s.mode_letter = 'K';
  s.start_directory = current_directory();
  s.baud_text = "Local";
  s.caller_name = s.caller_first_name = "SYSOP";
  p.set_logon_time(time_text());
  // Any value not starting with a blank lets the bell sound on the local screen.
  p.set_caller_alarm_flag("-1");
  // Must be set before read_user_record, which then loads the first USERS record for the sysop.
  p.set_user_record(1);
  p.set_logon_minute(minutes_of_day());
  p.set_time_allowed(kLocalTimeAllowed);
  p.set_add_minutes(0);
  p.set_credit_minutes(0);
  p.set_earlier_minutes(0);
  p.set_conference(0);
  p.set_graphics_mode('N');
  s.graphics = false;
  load_board_settings();
  read_user_record();
  // Known only once the board settings are loaded, so graphics start off and are turned on here,
  // in the flag and the record alike.
  if (s.board.local_graphics) {
    s.graphics = true;
    p.set_graphics_mode('Y');
  }
}

}  // namespace

void open_debug_trace() {
  DoorState& s = door_state();
  // Node text "3" gives DEBUG3.OUT, which keeps nodes sharing a directory out of each other's
  // trace.
  std::string name = "DEBUG" + (s.board.network_node ? s.board.node_text : "") + ".OUT";
  assign_dos_text(s.debug_file, name);
  // The flag is set only if the file opened; display relies on it before writing to the trace.
  s.debug_trace = text_append_or_create(s.debug_file) == 0;
}

void runtime_init(int argc, const char* const* argv) {
  // Comes first because the parameters are appended to the state and would otherwise add to those
  // of an earlier call.
  reset_door_state();
  DoorState& s = door_state();
  for (int i = 1; i < argc; ++i) s.params.emplace_back(argv[i]);
  if (s.params.size() >= 1) s.config_file = s.params[0];
  if (s.params.size() >= 2) {
    s.system_dir = s.params[1];
    // "C:\" names the drive's root; joined names then get their own backslash.
    if (s.system_dir.size() == 3) s.system_dir.pop_back();
  }
  if (s.params.size() >= 3) s.mode_letter = s.params[2].empty() ? '\0' : s.params[2][0];
  // Both paths are built after the directory has lost a root's backslash, so they do not get two.
  s.pcboard_sys_path = path_join(s.system_dir, "PCBOARD.SYS");
  s.door_bat_path = path_join(s.system_dir, "$DOOR.BAT");
  if (const char* comspec = std::getenv("COMSPEC")) s.command_interpreter = comspec;
}

bool door_open() {
  DoorState& s = door_state();
  s.program_name = "Zevlan";
  // The keyboard is read raw, so Ctrl-Break and Ctrl-C are ordinary keys.
  install_exit_handler();
  if (s.params.size() < 2) {
    local_write("\r\n");
    local_write(std::string(kUsageLine) + "\r\n");
    local_write("Example: zevlan zevlan.cnf c:\\pcb2 LOCAL\r\n");
    error_exit(" Invalid command parameters");
  }
  // Only the last parameter is compared, and only in capitals; the count check above guarantees
  // there is one.
  s.local_mode = s.params.back() == "LOCAL";
  if (!s.local_mode) {
    read_pcboard_sys();
    load_board_settings();
    read_config_line();
    read_user_record();
  } else {
    local_defaults();
  }
  attr_normal();
  ComSettings& com = com_settings();
  // The link must know of a local login before com_open; the port settings were already placed
  // there by load_board_settings.
  com.local_login = s.local_login;
  com_open();
  // The run ends for want of a carrier; an unattended hub's caller log says why.
  if (!com_open_problem().empty())
    log_wrapped(date_text() + " " + time_text() + " ", com_open_problem(), false);
  carrier_check();
  console_status_start();
  // Opened after the board settings are loaded, since the trace's name needs the node text.
  if (env_on("ZEVDEBUG")) open_debug_trace();
  s.pending_input.clear();
  s.scratch_line.clear();
  s.flagging_allowed = false;
  if (s.debug_trace)
    text_write_line(s.debug_file, date_text() + " " + time_text() + " (" + s.baud_text +
                                      ") " + s.caller_name);
  return event_limit_check(1);
}

}  // namespace kelvarn
