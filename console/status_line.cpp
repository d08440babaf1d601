#include "console/status_line.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "devices/screen.h"
#include "runtime/clock_text.h"
#include "runtime/door_state.h"
#include "runtime/fatal_error.h"
#include "runtime/keys.h"
#include "support/flag_set.h"
#include "support/number_text.h"

namespace kelvarn {

namespace {

constexpr int kFirstLine = 24;
constexpr int kLastTextLine = 23;
constexpr int kLastColumn = 79;  // column 80 stays unwritten, so nothing scrolls
constexpr int kLastConference = 39;

// Writes what fits up to column 79.
void put(std::string_view text) {
  // The last cell counts: from column 75 there is room for 80 - 75 = 5 characters, 75 to 79. Past
  // column 79 the difference may be negative, and as a size_t it would become huge and let
  // everything through, hence the floor of 0.
  int room = std::max(0, kLastColumn + 1 - where_x());
  screen_write(text.substr(0, std::size_t(room)));
}

// To column n: back onto it when the cursor is past it (what follows
// overwrites), else with blanks up to it.
void move_to(int n) {
  if (where_x() > n)
    goto_xy(n, where_y());
  else
    put(std::string(std::size_t(n - where_x()), ' '));
}

// Ends a status line: whatever an earlier kind left behind is blanked.
void end_line() {
  screen_blank(where_y(), where_x(), kScreenColumns, kAttrNormal);
}

void next_line() {
  end_line();
  goto_xy(1, where_y() + 1);
}

// Either way the attribute is left at reverse, which the text after it relies on. The prefix takes
// one cell, or the node text and a blank, so what follows starts at a varying column until a
// move_to.
void node_prefix() {
  const DoorState& s = door_state();
  if (s.board.network_node) {
    set_text_attr(kAttrNormal);
    put(s.board.node_text + " ");
  } else {
    set_text_attr(kAttrReverse);
    put(" ");
  }
  set_text_attr(kAttrReverse);
}

bool toggle_on(const std::string& toggle) {
  return !toggle.empty() && toggle[0] == '-';
}

std::string kilobytes(std::span<const std::uint8_t, 8> mbf) {
  return long_text(mbf_double_trunc(mbf) / 1024);
}

void draw_normal() {
  const DoorState& s = door_state();
  const UserRecord& u = s.user;
  node_prefix();
  put("(" + s.baud_text + ") " + s.caller_name + " - " + u.city());
  // Right-aligns the program name to end at column 66: a name of 10 characters starts at 57, and
  // the logon time starts at 68. A long caller name or city loses its tail to it.
  move_to(67 - int(s.program_name.size()));
  put(s.program_name + " " + s.pcboard.logon_time());
  set_text_attr(kAttrBlink);
  put(std::string(1, s.pcboard.sysop_flag()));
  set_text_attr(kAttrReverse);
  put(time_text() + " ");
  next_line();

  put(" (" + date_code_text(u.last_date()) + ")  #On=" + int_text(u.times_on()) +
      "  Sec" + std::to_string(s.pcboard.conference()) + "=" +
      std::to_string(u.security_level()) + "  Up=" + int_text(u.uploads()) + "/" +
      kilobytes(u.upload_bytes()) + "k  Dn=" + int_text(u.downloads()) + "/" +
      kilobytes(u.download_bytes()) + "k  ");
  std::string toggles = "(";
  if (toggle_on(s.pcboard.printer_flag())) toggles += 'P';
  if (toggle_on(s.pcboard.page_bell_flag())) toggles += 'B';
  if (toggle_on(s.pcboard.caller_alarm_flag())) toggles += 'A';
  put(toggles + ")");
  // P and F share columns 64 and 65, and each is written only when on, so F alone stands at 64.
  // The next move_to blanks what is unused, and the rate with the 13-character help text then
  // fills 66 to 79 exactly.
  move_to(64);
  if (s.printer_echo) put("P");
  if (s.debug_trace) put("F");
  move_to(66);
  put(std::string(1, s.credit_rate) + " (Home)=Help ");
  end_line();
}

// Sets no attribute itself; it depends on status_draw having switched to reverse before the call.
void draw_help() {
  put(std::string("  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   "
                  "\x18\x19=+/-5min  v") +
      kRuntimeVersion);
  move_to(kLastColumn);
  next_line();
  put("  F3=Print   F4=Page   F5=Shell   F7=Alarm   F8=Logoff   F9=Display  F10=Chat");
  move_to(kLastColumn);
  end_line();
}

void draw_conferences() {
  const DoorState& s = door_state();
  node_prefix();
  move_to(15);
  put("(M123456789012345678901234567890123456789)");
  move_to(67);
  next_line();
  // The label is 15 characters long, so conference 0 is marked in column 16, right under the M of
  // the heading that opens in column 15; conference 12 falls in column 28. Changing the label's
  // length means moving the heading too.
  std::string marks = "  MBase Areas: ";
  int highest = std::min<int>(s.board.highest_conference, kLastConference);
  for (int conference = 0; conference <= highest; ++conference)
    marks += flag_test(s.user.conference_flags(), unsigned(conference)) ? 'X' : ' ';
  put(marks);
  move_to(kLastColumn);
  end_line();
}

void draw_caller() {
  const UserRecord& u = door_state().user;
  node_prefix();
  // The asterisks are fixed text: neither the password nor its length is taken from the user
  // record.
  put(" " + u.data_phone() + " /  " + u.voice_phone() + "  E/D: " + u.expiry_date() +
      "  P/W: ************");
  move_to(67);
  next_line();
  put("  C1: " + u.comment1() + "   C2: " + u.comment2());
  move_to(kLastColumn);
  end_line();
}

}  // namespace

void status_draw(int kind) {
  DoorState& s = door_state();
  s.status_line_shown = true;
  carrier_check();
  int column = where_x();
  int line = std::min(where_y(), kLastTextLine);
  full_window();
  goto_xy(1, kFirstLine);
  attr_reverse();
  if (!toggle_on(s.pcboard.display_flag())) {
    attr_normal();
    clear_screen();
    // The old position means nothing on a cleared screen, so the cursor is returned to the top
    // left corner.
    column = line = 1;
  } else if (kind == kStatusHelp) {
    draw_help();
  } else if (kind == kStatusConferences) {
    draw_conferences();
  } else if (kind == kStatusCaller) {
    draw_caller();
  } else {
    draw_normal();
  }
  attr_normal();
  set_window_bottom(kLastTextLine);
  goto_xy(column, line);
}

void status_start() {
  attr_normal();
  if (where_y() > kLastTextLine) screen_write("\r\n\r\n");
  set_window_bottom(kLastTextLine);
  goto_xy(1, kLastTextLine);
  status_draw(kStatusNormal);
}

void status_end() {
  full_window();
  for (int line : {kScreenLines, kFirstLine}) {
    goto_xy(1, line);
    clear_to_eol();
  }
  goto_xy(1, kLastTextLine);
  door_state().status_line_shown = false;
}

}  // namespace kelvarn
