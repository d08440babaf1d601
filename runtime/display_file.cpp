#include "runtime/display_file.h"

#include "runtime/display.h"
#include "runtime/dos_text.h"
#include "runtime/paging.h"

namespace kelvarn {

// Shown line by line as plain text; the modes' own forms are not applied yet,
// except the plain form's blank for a leading ';'.
void display_file(std::string_view name, int mode) {
  if (more_check()) return;
  DosText file;
  assign_dos_text(file, name);
  if (text_open_read(file, 256) != 0) return;
  std::string line;
  while (!text_at_end(file)) {
    text_read_line(file, line, 256);
    if (mode == 2 && !line.empty() && line[0] == ';') line[0] = ' ';
    display_line(line);
    if (more_check()) break;
  }
  text_close(file);
}

}  // namespace kelvarn
