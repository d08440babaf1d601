// The values the door takes from the BBS's PCBOARD.DAT, a text file of one
// value per line. Lines are counted from 1; a file that ends early reads as
// lines holding only the byte 26 (flags false, numbers 0).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelvarn {

struct BoardSettings {
  std::string version_line;  // line 1
  std::string board_sysop_name;
  bool local_graphics = false;
  std::string users_path;
  std::string caller_log_path;  // node_text already appended in a network node
  std::string sign_off_file;
  std::string off_hook_command;
  bool off_hook_after_drop = false;
  bool eight_bit_input = false;
  bool exit_after_drop = false;
  bool escape_in_input = false;
  std::int16_t keyboard_timeout = 0;  // minutes; 0 never
  bool network_node = false;
  std::string node_text;
  std::string archive_ext;  // at most 4 characters
  std::array<std::string, 10> function_key_macros;
  std::int16_t highest_conference = 0;
  std::string colour_line_110, colour_line_111;
  bool event_enabled = false;
  std::string event_time;  // HH:MM, at most 7 characters
  std::int16_t event_guard = 0;
  bool event_slides = false;
  std::string printer_number;
};

inline constexpr char kPcboardVersionLine[] = "*** PCBoard Version 14.0 data file ***";

// Reads SYSTEM_DIR's PCBOARD.DAT into the runtime's BoardSettings, warns on the
// local console about another version, appends node_text to the caller-log name
// of a network node and takes colour 0 from lines 111 and 110. The serial port
// (line 52), cts_ignored (line 57) and strip_high_bit go straight into the
// serial link's settings. A file that cannot be opened ends the run through
// open_error.
void load_board_settings();

}  // namespace kelvarn
