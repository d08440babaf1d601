#include "console/input_from_file.h"

#include <string>

#include "runtime/display.h"
#include "runtime/door_state.h"
#include "runtime/dos_text.h"
#include "runtime/keys.h"
#include "runtime/line_input.h"

namespace kelvarn {

namespace {

constexpr int kNameMax = 48;

}  // namespace

void input_from_file() {
  DoorState& s = door_state();
  if (s.input_from_file) {
    text_close(s.input_file);
    s.input_from_file = false;
    return;
  }
  newline();
  prompt("Input from what file:", "(Enter)=none? ");
  std::string name;
  input_line(name, kNameMax);
  if (name.empty() || name[0] == char(kKeyGone)) return;
  assign_dos_text(s.input_file, name);
  s.input_from_file = text_open_read(s.input_file) == 0;
}

}  // namespace kelvarn
