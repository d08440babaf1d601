#include "runtime/display_file.h"

#include <cstdio>
#include <string>

#include "devices/screen.h"
#include "devices/serial_link.h"
#include "runtime/console_hooks.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "runtime/paging.h"
#include "support/dos_file.h"
#include "support/file_query.h"
#include "support/name_text.h"

namespace kelvarn {

namespace {

constexpr std::size_t kBlockSize = 256;
constexpr std::size_t kLongLine = 120;
constexpr char kEndOfFile = 26;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_alnum(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void replace_display_macros(std::string& line) {
  const DoorState& s = door_state();
  const std::string work_file =
      std::to_string(s.user.work_file_number()) + s.board.archive_ext;
  replace_text(line, "$B$", s.pcboard.dte_speed());
  replace_text(line, "$N$", std::string(1, char(49 + com_settings().com_port)));
  replace_text(line, "$R$", "\\$DOOR.RES");
  replace_text(line, "$@$", "@" + s.system_dir + "\\$DOOR.NAM");
  replace_text(line, "$FIRST$", s.caller_first_name);
  replace_text(line, "$SCRATCH$", work_file);
  replace_text(line, "$MAIL$", work_file);
  replace_text(line, "$SYSOP$", s.board.board_sysop_name);
}

// A line shown as it is. A screen clear or a cursor restore at its start takes
// the whole local screen and begins a new page.
void show_raw(std::string line) {
  if (line.find('$') != std::string::npos) replace_display_macros(line);
  if (line.size() > 3 && line[0] == 27 && line[1] == '[' &&
      (line[3] == 'J' || line[2] == 'u')) {
    full_window();
    door_state().status_line_shown = false;
    door_state().line_count = 0;
  }
  display(line);
}

bool is_listing_line(std::string_view line) {
  if (line.empty()) return false;
  if (is_alnum(line[0])) return line.size() > 20 && is_digit(line[20]);
  return line[0] == ' ' && line.size() > 31 && line[31] == '|';
}

// Characters from..from+n-1 (from 0) of the line, as far as it goes.
std::string_view part(std::string_view line, std::size_t from, std::size_t n) {
  return from < line.size() ? line.substr(from, n) : std::string_view();
}

// File name, size, date and the description in their colours.
void show_listing(std::string_view line) {
  if (is_listing_line(line)) {
    display_magenta(part(line, 0, 13));
    display_red(part(line, 13, 9));
    display_green(part(line, 22, 10));
    default_colour();
    display(part(line, 32, std::string_view::npos));
  } else {
    display_white(line);
  }
  newline();
}

void show_line(std::string& line, int mode, int number) {
  switch (mode) {
    case 0:
      show_listing(line);
      break;
    case 1:
      show_raw(line);
      newline();
      break;
    case 2:
      if (!line.empty() && line[0] == ';') line[0] = ' ';
      display_line(line);
      break;
    default: {
      char label[16];
      std::snprintf(label, sizeof label, "%3d: ", number);
      display_line(label + line);
      break;
    }
  }
}

}  // namespace

void display_file(std::string_view name, int mode) {
  if (more_check()) return;
  DoorState& s = door_state();
  // The graphics variant falls back to the plain name also when the search
  // finds it but it cannot be opened (a name with a full extension, whose 8.3
  // form is the plain file).
  int handle = -1;
  if (s.graphics && file_exists(std::string(name) + "G"))
    handle = dos_open(std::string(name) + "G", kAccessRead);
  if (handle < 0) handle = dos_open(name, kAccessRead);
  if (handle < 0) return;
  default_colour();
  std::string line;
  int number = 0;
  unsigned char block[kBlockSize];
  bool reading = true;
  while (reading) {
    long got = dos_read_block(handle, block, kBlockSize);
    if (got <= 0) {
      block[0] = kEndOfFile;
      got = 1;
    }
    for (long i = 0; i < got && reading; ++i) {
      char c = char(block[i]);
      s.last_colour.clear();  // colours are sent again for every line of a file
      if (c == '\n') continue;
      if (c == '\r') {
        show_line(line, mode, ++number);
        line.clear();
        reading = !more_check();
      } else if (c == kEndOfFile) {
        reading = false;
      } else {
        line.push_back(c);
        if (line.size() == 1 && c == 27 && mode == 0) mode = 1;
        if (line.size() >= kLongLine) {
          show_raw(line);
          line.clear();
        }
      }
    }
  }
  show_raw(line);
  dos_close(handle);
  console_status_normal();
}

}  // namespace kelvarn
