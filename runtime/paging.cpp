/*
 * Pauses output at the end of a page and turns the caller's answer into a new line_count.
 * more_check lets the time limit act first, then repeats the prompt until page_answer settles the
 * page. A stop outlives the call, because line_count stays at kLinesStop and the next check
 * returns true before any prompt.
 */
#include "runtime/paging.h"

#include <string>

#include "runtime/console_hooks.h"
#include "runtime/door_state.h"
#include "runtime/line_input.h"
#include "runtime/time_limits.h"

namespace kelvarn {

namespace {

constexpr int kShortestPage = 10;

// One answer at the prompt: true when it settles the page (result set).
bool page_answer(bool& stop) {
  DoorState& s = door_state();
  s.line_count = 1;
  next_word();
  const std::string& word = s.scratch_line;
  if ((!word.empty() && word[0] == 'N') || s.dropped) {
    // "N" and "NO" stop, "NS" goes on; a disconnect with an empty word stops too.
    stop = word.size() < 2 || word[1] != 'S';
    s.line_count = stop ? kLinesStop : kLinesNonStop;
    return true;
  }
  if (word.empty() || word[0] == 'Y') return true;
  if (word[0] == 'F') console_flag_files();
  return false;
}

}  // namespace

bool more_check() {
  time_limit_check();
  DoorState& s = door_state();
  if (s.dropped || s.line_count >= kLinesStop) return true;
  if (s.mode_letter == 'g' || s.mode_letter == 'k' || s.mode_letter == 'e') return false;
  // The answer passes through scratch_line, so both texts are put back after the prompt for the
  // command still being worked on.
  std::string saved_input = s.pending_input;
  std::string saved_word = s.scratch_line;
  bool stop = false;
  int page = s.user.page_length();
  // With a page length of 23 the prompt comes once line_count reaches 24.
  if (page < s.line_count && page > kShortestPage) {
    do {
      show_time_left(false);
      if (s.flagging_allowed) {
        prompt("More:", "(Enter) or (Y)es, (N)o, (F)lag, (NS)non-stop? ");
        get_command_line(64);
      } else {
        prompt("More:", "(Enter) or (Y)es, (N)o, (NS)non-stop? ");
        get_command_line(56);
      }
    } while (!page_answer(stop));
  }
  s.pending_input = saved_input;
  s.scratch_line = saved_word;
  return stop;
}

}  // namespace kelvarn
