// Text with ANSI sequences written to the local screen model, as the caller's
// colours reach it: the cursor stays on the screen, the window keeps its
// bottom line, and every cell holds a character and an attribute.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices/dos_console.h"
#include "devices/screen.h"
#include "fuzz/fuzz_hub.h"
#include "platform/process_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarn;
  reset_process_state();
  set_window_bottom(23);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // In two pieces: a sequence cut between two writes goes on in the second.
  const std::size_t half = size / 2;
  dos_console_write(text.substr(0, half));
  dos_console_write(text.substr(half));
  if (where_x() < 1 || where_x() > 80 || where_y() < 1 || where_y() > 25)
    fuzzing::finding("the cursor left the screen");
  if (window_bottom() != 23) fuzzing::finding("the window changed");
  for (int line = 1; line <= 25; ++line) {
    for (int column = 1; column <= 80; ++column) {
      screen_char_at(column, line);
      screen_attr_at(column, line);
    }
  }
  return 0;
}
