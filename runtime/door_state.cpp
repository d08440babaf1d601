#include "runtime/door_state.h"

#include "devices/serial_link.h"
#include "platform/process_state.h"
#include "runtime/clock_text.h"

namespace kelvarn {

namespace {

// Ctrl-K from the caller or the sysop: the page check stops the output and
// the next key read is a carriage return.
void cancel_output_seen() {
  DoorState& s = door_state();
  s.line_count = kLinesStop;
  s.type_ahead.assign(1, '\r');
}

}  // namespace

DoorState& door_state() {
  static DoorState state;
  return state;
}

void reset_door_state() {
  DoorState& s = door_state();
  text_close(s.debug_file);
  text_close(s.input_file);
  s = DoorState{};
  s.pcboard.blank_from(0);
  s.pcboard.set_display_flag("-1");
  s.pcboard.set_connect_speed("Local");
  s.pcboard.set_dte_speed("19200");
  s.colours = {"0", "1;31", "1;32", "1;33", "1;34", "1;35", "1;36", "1;37", "0"};
  s.credit_checkpoint = seconds_of_day();
  com_reset();
  com_settings().on_cancel_output = cancel_output_seen;
}
KELVARN_PROCESS_STATE_LATE(door_state, reset_door_state);

}  // namespace kelvarn
