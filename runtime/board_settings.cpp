/*
 * Reads PCBOARD.DAT, where a line's number alone says what its value means, and spreads the values
 * over the door state and the serial settings. load_board_settings passes over comments and hands
 * each numbered line to take_line; values that rest on several lines or on the caller's session
 * are settled after the loop. The system directory, the local login flag and the pcboard data in
 * the door state are inputs here, so they must be filled in first.
 */
#include "runtime/board_settings.h"

#include "devices/serial_link.h"
#include "platform/local_sink.h"
#include "runtime/clock_text.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "runtime/fatal_error.h"
#include "support/name_text.h"
#include "support/number_text.h"

namespace kelvarn {

namespace {

constexpr int kLastLine = 120;
constexpr std::size_t kLineLimit = 255;  // 254 characters

// Lines the door passes over without taking their value.
bool skipped_line(int n) {
  switch (n) {
    case 3:
    case 32:
    case 52:
    case 86:
    case 88:
    case 93:
    case 95:
    case 107:
    case 117:
      return true;
    default:
      return (n >= 6 && n <= 27) || (n >= 35 && n <= 40) || (n >= 43 && n <= 45) ||
             (n >= 48 && n <= 51) || (n >= 53 && n <= 55) || (n >= 58 && n <= 60) ||
             (n >= 62 && n <= 70) || (n >= 73 && n <= 76) || (n >= 79 && n <= 81);
  }
}

// '#' lines before a skipped line and before lines 1 and 113 are comments; in
// any other place a '#' line is the value.
bool passes_comments(int n) {
  return n == 1 || n == 113 || skipped_line(n);
}

// Only the first character counts: "-1" and "Y" are true, while "0", "y" and an empty line are
// false.
bool flag_of(const std::string& line) {
  return !line.empty() && (line[0] == '-' || line[0] == 'Y');
}

std::int16_t number_of(const std::string& line) {
  return digits_int(std::string_view(line).substr(0, 9));
}

// Line 52 names the port: its fourth character 'E' (NONE) gives none, else
// COM1 gives 0 and COM2 gives 1.
std::int16_t port_of(const std::string& line) {
  if (line.size() < 4 || line[3] == 'E') return -1;
  return std::int16_t(line[3] - '1');
}

void take_line(BoardSettings& b, int n, const std::string& line) {
  switch (n) {
    case 1:
      b.version_line = line;
      break;
    case 2:
      b.board_sysop_name = line;
      break;
    case 5:
      b.local_graphics = flag_of(line);
      break;
    case 29:
      b.users_path = line;
      break;
    case 30:
      b.caller_log_path = line;
      break;
    case 47:
      b.sign_off_file = line;
      break;
    case 52:
      com_settings().com_port = port_of(line);
      break;
    case 56:
      b.off_hook_command = line;
      break;
    case 57:
      com_settings().cts_ignored = flag_of(line);
      break;
    case 61:
      b.off_hook_after_drop = flag_of(line);
      break;
    case 71:
      b.eight_bit_input = flag_of(line);
      break;
    case 78:
      b.exit_after_drop = flag_of(line);
      break;
    case 82:
      b.escape_in_input = flag_of(line);
      break;
    case 89:
      b.keyboard_timeout = number_of(line);
      break;
    case 90:
      b.network_node = flag_of(line);
      break;
    case 91:
      b.node_text = line;
      break;
    case 96:
      b.archive_ext = line.substr(0, 4);
      break;
    case 108:
      b.highest_conference = number_of(line);
      break;
    case 110:
      b.colour_line_110 = line;
      break;
    case 111:
      b.colour_line_111 = line;
      break;
    case 112:
      b.event_enabled = flag_of(line);
      break;
    case 113:
      b.event_time = line.substr(0, 7);
      break;
    case 114:
      b.event_guard = number_of(line);
      break;
    case 116:
      b.event_slides = flag_of(line);
      break;
    case 119:
      b.printer_number = line;
      break;
    default:
      if (n >= 97 && n <= 106) b.function_key_macros[std::size_t(n - 97)] = line;
      break;
  }
}

}  // namespace

void load_board_settings() {
  DoorState& s = door_state();
  BoardSettings& b = s.board;
  DosText file;
  assign_dos_text(file, path_join(s.system_dir, "PCBOARD.DAT"));
  if (text_open_read(file, 8192) != 0) open_error();

  std::string line;
  for (int n = 1; n <= kLastLine; ++n) {
    text_read_line(file, line, kLineLimit);
    while (passes_comments(n) && !line.empty() && line[0] == '#')
      text_read_line(file, line, kLineLimit);
    // A different version line only brings a warning and a two-second pause to read it; loading
    // then goes on.
    if (n == 1 && line != kPcboardVersionLine) {
      local_write("DOOR not tested with this version of PCBoard!\r\n");
      local_write(std::string("Expected: ") + kPcboardVersionLine + "\r\n");
      delay_ms(2000);
    }
    take_line(b, n, line);
  }
  text_close(file);

  if (s.local_login) com_settings().com_port = -1;
  if (b.network_node) b.caller_log_path += b.node_text;
  s.colours[kColourDefault] = (b.colour_line_111 + ";" + b.colour_line_110).substr(0, 8);
  com_settings().strip_high_bit = s.pcboard.graphics_mode() == '7';
}

}  // namespace kelvarn
