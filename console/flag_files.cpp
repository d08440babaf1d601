/*
 * Keeps the flagged names as one blank-separated string in the door state, so they outlast each
 * call.
 */
#include "console/flag_files.h"

#include <string>

#include "runtime/display.h"
#include "runtime/door_state.h"
#include "runtime/keys.h"
#include "runtime/line_input.h"

namespace kelvarn {

namespace {

constexpr std::size_t kListMax = 255;

}  // namespace

void flag_files() {
  DoorState& s = door_state();
  std::string& list = s.flagged_files;
  if (s.pending_input.empty()) {
    if (!list.empty()) display_line("Flagged files: " + list);
    ask_none("Filename(s) to flag:", "(U)nflag, ");
  }
  const std::string answer = s.pending_input;
  s.pending_input.clear();
  if (answer.empty() || answer[0] == char(kKeyGone)) return;
  if (answer == "U") {
    list.clear();
    return;
  }
  if (!list.empty()) list += ' ';
  // The old list counts first towards the limit: with 250 characters held, the blank and four
  // characters of the answer still fit.
  list = (list + answer).substr(0, kListMax);
}

}  // namespace kelvarn
