// The runtime state of the door: one instance for the process, read directly
// by every part of the program. reset_door_state gives the start values (what
// the runtime has before door_open runs); tests call it between cases.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/board_settings.h"
#include "runtime/dos_text.h"
#include "runtime/pcboard_sys.h"
#include "runtime/user_record.h"

namespace kelvarn {

struct DoorState {
  // Start-up.
  std::vector<std::string> params;  // the command line after the program name
  std::string program_name;
  bool local_mode = false;
  char mode_letter = '-';
  std::string config_file, system_dir;
  std::string pcboard_sys_path, door_bat_path;
  std::string command_interpreter;  // COMSPEC
  std::string start_directory;
  bool local_login = true;
  // A forked copy doing work for the run (forked_work.h): the run, its caller
  // and its files are not its to end; it dies where the run would end.
  bool work_copy = false;
  std::string baud_text;
  std::string caller_name;        // at most 30
  std::string caller_first_name;  // at most 20
  bool graphics = false;
  bool dropped = false;
  bool event_ran = false;
  bool signed_off = false;
  bool flagging_allowed = false;
  bool debug_trace = false;
  DosText debug_file;

  PcboardSys pcboard;
  UserRecord user;
  BoardSettings board;

  // Caller console.
  std::string type_ahead;  // at most 255 keys
  std::string last_colour = "none";
  std::array<std::string, 9> colours;
  std::int16_t line_count = 0;
  bool printer_echo = false;
  bool status_line_shown = false;
  bool chat_active = false;
  bool input_from_file = false;
  DosText input_file;
  bool key_from_sysop = false;  // the last key read was typed on the local keyboard

  // Line input and paging.
  std::string pending_input;
  std::string scratch_line;
  std::int16_t last_warned_minutes = 99;

  // Sysop console.
  std::string flagged_files;  // at most 255 characters, for the run only

  // Time credit.
  std::int32_t credit_checkpoint = 0;  // second of the day
  char credit_rate = '0';

  // Re-entry guards.
  bool in_carrier_check = false;
  bool in_time_limit_check = false;
  bool in_add_credit = false;
};

DoorState& door_state();

// Start values: PCBOARD.SYS blank with display_flag "-1", connect_speed
// "Local" and dte_speed "19200"; other records zero; the colour table as
// built in; a local login; the credit checkpoint at the current second. The
// serial link's settings are put back to theirs as well, with the door's
// Ctrl-K hook. (So it is a late reset of the process state: after the clock's
// and the link's.)
void reset_door_state();

// Line-count values with a meaning of their own.
inline constexpr std::int16_t kLinesStop = 2000;       // output stopped
inline constexpr std::int16_t kLinesNonStop = -30000;  // no page stops
inline constexpr std::int16_t kLinesSignOff = -1000;   // during the sign-off

}  // namespace kelvarn
