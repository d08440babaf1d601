/*
 * Builds lines from single keys and cuts them into words. edit_line feeds each get_key result to
 * edit_key, whose Edit value says whether to go on, finish or give up. get_command_line stores the
 * finished line in pending_input, from which next_word takes one word per call. line_count carries
 * output control between them: editing resets it to 1, a trailing NS makes it non-stop, and ask
 * repeats while it stands at the stop value.
 */
#include "runtime/line_input.h"

#include "devices/screen.h"
#include "devices/serial_link.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "runtime/keys.h"
#include "runtime/time_limits.h"
#include "support/name_text.h"

namespace kelvarn {

namespace {

constexpr std::int16_t kTypeAheadStale = 1000;
constexpr int kCommandLineMax = 255;
constexpr std::size_t kTitleMax = 80;
constexpr std::size_t kWordMax = 128;
constexpr std::int16_t kWarnBelowMinutes = 5;

// What the editor does with one key.
enum class Edit { go_on, done, gone };

// Appends c unless the line is full; Edit::done when auto_enter ends the line.
Edit add_char(std::string& line, int max, bool echo, bool auto_enter, std::uint8_t c) {
  DoorState& s = door_state();
  if (int(line.size()) >= max) {
    // Bell and a mark that is wiped at once; the line and the cursor stay as they were.
    display("\x07\x18\x08 \x08");
    return Edit::go_on;
  }
  if (where_x() >= kScreenColumns) newline();
  // Without eight-bit input the top bit is dropped: 200 becomes 72, 'H'.
  if (!s.board.eight_bit_input) c &= 0x7F;
  line.push_back(char(c));
  display_char(echo ? char(c) : '.');
  return auto_enter && int(line.size()) >= max ? Edit::done : Edit::go_on;
}

Edit edit_key(std::string& line, int max, bool echo, bool auto_enter, std::uint8_t key) {
  switch (key) {
    case 13:
      return Edit::done;
    case 10:
    case kKeyNone:
      return Edit::go_on;
    case 27:
      if (door_state().board.escape_in_input)
        return add_char(line, max, echo, auto_enter, key);
      return Edit::go_on;
    case 9: {
      Edit e;
      // A tab becomes blanks up to the next multiple of 8, at least one: length 3 grows to 8, and
      // 8 to 16. A full line ends it early.
      do {
        e = add_char(line, max, echo, auto_enter, ' ');
      } while (e == Edit::go_on && int(line.size()) < max && line.size() % 8 != 0);
      return e;
    }
    case 8:
    case 127:
      if (!line.empty()) {
        line.pop_back();
        display("\x08 \x08");
      }
      return Edit::go_on;
    case 11:
      com_cancel_output();
      return Edit::go_on;
    case kKeyGone:
      return Edit::gone;
    default:
      if (key >= 32) return add_char(line, max, echo, auto_enter, key);
      // Other control keys flash three marks, then blank them and return the cursor.
      display("\x18\x18\x18\x08\x08\x08   \x08\x08\x08");
      return Edit::go_on;
  }
}

// The automatic-disconnect warning, once for each new figure below 5 minutes.
void warn_of_disconnect() {
  DoorState& s = door_state();
  std::int16_t left = minutes_left();
  // The figure is noted even when it is too high to warn: 12 passes silently, 4 warns, a second
  // line at 4 is quiet, and 3 warns again.
  if (left == s.last_warned_minutes || s.mode_letter != '-') return;
  s.last_warned_minutes = left;
  if (left < kWarnBelowMinutes) {
    newline();
    disconnect_warning(left);
    bell();
  }
}

bool is_word_end(char c) {
  return c == ' ' || c == ';' || c == ',';
}

}  // namespace

void edit_line(std::string& line, int max, bool echo, bool auto_enter) {
  DoorState& s = door_state();
  default_colour();
  // A stopped output leaves line_count at 2000 and a carriage return in the type-ahead. Unless
  // cleared, that return would answer this new line before the caller could type.
  if (s.line_count > kTypeAheadStale) s.type_ahead.clear();
  s.line_count = 1;
  display(line);
  for (;;) {
    Edit e = edit_key(line, max, echo, auto_enter, get_key());
    if (e == Edit::gone) {
      carrier_check();
      line = std::string(1, char(kKeyGone));
      return;
    }
    // A disconnect noticed elsewhere ends the line too, keeping what was typed so far.
    if (e == Edit::done || s.dropped) break;
  }
  warn_of_disconnect();
}

void input_line(std::string& line, int max) {
  line.clear();
  edit_line(line, max, true, false);
}

void get_command_line(int prompt_width) {
  DoorState& s = door_state();
  std::string& answer = s.pending_input;
  input_line(answer, kCommandLineMax);
  // Upper-casing comes before the search below, so "ns" works as well.
  upcase_text(answer);
  // The width is taken before NS is cut off, as those characters are on the screen too: a prompt
  // of 10 and "R 5;NS" wipe 16 columns.
  if (prompt_width > 0)
    erase_line(prompt_width + int(answer.size()));
  else
    newline();
  std::size_t at = answer.find(" NS");
  if (at == std::string::npos) at = answer.find(";NS");
  // Only an NS at the very end counts: "R 5;NS" leaves "R 5", while a bare "NS" stays as a word.
  if (at != std::string::npos && at + 3 == answer.size()) {
    answer.erase(at);
    s.line_count = kLinesNonStop;
  }
}

void prompt(std::string_view title, std::string_view text) {
  display_yellow(title.substr(0, kTitleMax));
  display_char(' ');
  display_green(text.substr(0, kTitleMax));
}

void ask(std::string_view title, std::string_view text) {
  DoorState& s = door_state();
  do {
    prompt(title, text);
    get_command_line(0);
  } while (s.line_count >= kLinesStop && !s.dropped);
}

void ask_none(std::string_view title, std::string_view text) {
  ask(title, std::string(text) + "(Enter)=none? ");
}

void next_word() {
  DoorState& s = door_state();
  std::string& input = s.pending_input;
  s.scratch_line.clear();
  // Only blanks are skipped in front, so ";X" gives an empty word first and "X" on the next call.
  std::size_t start = input.find_first_not_of(' ');
  input.erase(0, start == std::string::npos ? input.size() : start);
  std::size_t end = 0;
  while (end < input.size() && !is_word_end(input[end])) ++end;
  s.scratch_line = input.substr(0, std::min(end, kWordMax));
  // The whole word goes, with one separator, even when scratch_line got just its first 128
  // characters.
  input.erase(0, end < input.size() ? end + 1 : end);
}

}  // namespace kelvarn
