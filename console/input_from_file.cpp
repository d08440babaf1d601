#include "console/input_from_file.h"

#include <cstdint>
#include <string>

#include "devices/keyboard.h"
#include "platform/local_sink.h"
#include "runtime/door_state.h"
#include "runtime/dos_text.h"
#include "runtime/keys.h"

namespace kelvarn {

namespace {

constexpr int kNameMax = 48;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEscape = 27;

// A line typed at the local keyboard alone, echoed on the local screen only:
// the caller's keys never name a file on the hub. Esc, or no keyboard, gives
// an empty line.
std::string local_line(std::size_t max) {
  std::string line;
  for (;;) {
    const std::uint8_t key = read_key();
    if (key == kKeyNone || key == kEscape) {
      line.clear();
      break;
    }
    if (key == kEnter) break;
    if (key == 0) {
      read_key();  // an extended key's scan code
    } else if (key == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        local_write("\b \b");
      }
    } else if (key >= ' ' && key < 127 && line.size() < max) {
      line += static_cast<char>(key);
      local_write(line.substr(line.size() - 1));
    }
  }
  local_write("\r\n");
  return line;
}

}  // namespace

void input_from_file() {
  DoorState& s = door_state();
  if (s.input_from_file) {
    text_close(s.input_file);
    s.input_from_file = false;
    return;
  }
  local_write("\r\nInput from what file: (Enter)=none? ");
  const std::string name = local_line(kNameMax);
  if (name.empty()) return;
  assign_dos_text(s.input_file, name);
  s.input_from_file = text_open_read(s.input_file) == 0;
}

}  // namespace kelvarn
