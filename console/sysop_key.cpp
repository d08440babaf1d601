/*
 * Handles an extended key in two steps: act changes state or runs a console function, then the
 * status lines are redrawn, so a switched toggle shows at once. Home, PgUp and PgDn do nothing in
 * act and only choose the display; other keys bring the normal one back.
 */
#include "console/sysop_key.h"

#include <cstdio>
#include <string>

#include "console/input_from_file.h"
#include "console/status_line.h"
#include "console/sysop_chat.h"
#include "console/sysop_shell.h"
#include "platform/local_sink.h"
#include "platform/memory_report.h"
#include "runtime/caller_log.h"
#include "runtime/door_open.h"
#include "runtime/door_state.h"
#include "runtime/dos_text.h"
#include "runtime/time_limits.h"

namespace kelvarn {

namespace {

constexpr std::int32_t kTimeStep = 300;  // seconds
constexpr std::size_t kMacroMax = 128;   // with its carriage return

// A two-character toggle: "-1" on, " 0" off.
std::string switched(const std::string& toggle) {
  // Only the first character decides, as in the status line's toggle_on; an empty toggle counts as
  // off and becomes "-1".
  return !toggle.empty() && toggle[0] == '-' ? " 0" : "-1";
}

// There is one flag for both Alt-X and Alt-N: X pressed after N replaces it, and X pressed again
// clears it to a blank.
void switch_sysop_flag(char flag) {
  PcboardSys& p = door_state().pcboard;
  p.set_sysop_flag(p.sysop_flag() == flag ? ' ' : flag);
}

void switch_debug_trace() {
  DoorState& s = door_state();
  if (s.debug_trace) {
    text_close(s.debug_file);
    s.debug_trace = false;
  } else {
    open_debug_trace();
  }
}

void memory_line() {
  char text[64];
  std::snprintf(text, sizeof text, "%#zx/%zu\r\n", std::size_t(stack_position()),
                heap_free_bytes());
  local_write(text);
}

// The macro is taken as if the sysop had typed it and pressed Enter.
void type_macro(int n) {
  DoorState& s = door_state();
  s.type_ahead =
      s.board.function_key_macros[std::size_t(n)].substr(0, kMacroMax - 1) + "\r";
}

void act(std::uint8_t scan) {
  DoorState& s = door_state();
  PcboardSys& p = s.pcboard;
  switch (scan) {
    case kScanAltI:
      input_from_file();
      break;
    case kScanAltP:
      s.printer_echo = !s.printer_echo;
      break;
    case kScanAltF:
      switch_debug_trace();
      break;
    case kScanAltX:
      switch_sysop_flag('X');
      break;
    case kScanAltB:
      memory_line();
      break;
    case kScanAltN:
      switch_sysop_flag('N');
      break;
    case kScanF3:
      p.set_printer_flag(switched(p.printer_flag()));
      break;
    case kScanF4:
      p.set_page_bell_flag(switched(p.page_bell_flag()));
      break;
    case kScanF5:
      sysop_shell();
      break;
    case kScanF7:
      p.set_caller_alarm_flag(switched(p.caller_alarm_flag()));
      break;
    case kScanF8:
      s.dropped = true;
      log_line("Automatic Disconnect Completed!", true);
      break;
    case kScanF9:
      p.set_display_flag(switched(p.display_flag()));
      break;
    case kScanF10:
      sysop_chat();
      // Queued only once the chat has returned, so that this return is left for the prompt the
      // chat interrupted and not meant for the chat's own key wait.
      s.type_ahead = '\r';  // as a char: g++ 12 warns falsely (-Wrestrict) on "\r"
      s.line_count = kLinesStop;
      break;
    case kScanUp:
      add_credit_seconds(kTimeStep);
      break;
    case kScanDown:
      add_credit_seconds(-kTimeStep);
      break;
    default:
      // Shift-F1 gives macro 0 and Shift-F10 macro 9; the range test keeps other scan codes from
      // indexing the macros.
      if (scan >= kScanShiftF1 && scan <= kScanShiftF10) type_macro(scan - kScanShiftF1);
      break;
  }
}

int kind_after(std::uint8_t scan) {
  switch (scan) {
    case kScanHome:
      return kStatusHelp;
    case kScanPgUp:
      return kStatusConferences;
    case kScanPgDn:
      return kStatusCaller;
    default:
      return kStatusNormal;
  }
}

}  // namespace

void sysop_key(std::uint8_t scan) {
  act(scan);
  status_draw(kind_after(scan));
}

}  // namespace kelvarn
