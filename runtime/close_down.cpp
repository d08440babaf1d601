#include "runtime/close_down.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "devices/local_console.h"
#include "devices/serial_link.h"
#include "platform/local_sink.h"
#include "runtime/caller_log.h"
#include "runtime/clock_text.h"
#include "runtime/console_hooks.h"
#include "runtime/display.h"
#include "runtime/display_file.h"
#include "runtime/door_state.h"
#include "runtime/keys.h"
#include "runtime/time_limits.h"
#include "support/dos_file.h"
#include "support/file_copy.h"
#include "support/name_text.h"

namespace kelvarn {

namespace {

constexpr char kBanner[] = "Kelvarn door runtime 4.6";
constexpr int kHangUpPauseMs = 3000;
constexpr int kSignOffFileMode = 2;  // plain lines

const std::string kStars(62, '*');

// Writes `bytes` at `offset` of an existing file; a file that cannot be
// opened is left alone, without a message.
void write_back(const std::string& name, std::int64_t offset, const std::uint8_t* bytes,
                std::size_t size) {
  int handle = dos_open(name, kAccessReadWrite);
  if (handle < 0) return;
  const bool written = dos_seek(handle, offset, kSeekStart) >= 0 &&
                       dos_write_block(handle, bytes, size) == static_cast<long>(size);
  dos_close(handle);
  // The BBS reads this record back after the door: a record it cannot trust
  // must at least be named to the sysop.
  if (!written) local_write("Unable to write back " + name + "\r\n");
}

}  // namespace

void sign_off() {
  DoorState& door = door_state();
  UserRecord& user = door.user;
  if (user.last_date() != date_code()) {
    user.set_last_date(date_code());
    user.set_minutes_today(0);
  }
  user.set_last_time(door.pcboard.logon_time());
  const std::int16_t used = minutes_used();
  user.set_minutes_today(static_cast<std::int16_t>(user.minutes_today() + used -
                                                   door.pcboard.credit_minutes()));
  door.line_count = kLinesSignOff;

  display_file(door.board.sign_off_file, kSignOffFileMode);
  newline();
  log_line("Minutes Used: " + std::to_string(used), true);
  newline();
  display_green("Thanks for calling, " + door.caller_first_name);
  display_line("!");
  default_colour();

  const char* off = door.mode_letter == 'g' ? " Off Automatically" : " Off Abnormally";
  std::string entry = date_text() + " (" + time_text() + ") ";
  if (door.board.network_node) entry += "(" + door.board.node_text + ")";
  entry += " " + door.caller_name + off;
  log_raw(entry, false);
  log_raw(kStars, false);

  if (event_limit_check(0)) {
    log_line("Scheduled Event ran at " + time_text(), false);
    log_raw(kStars, false);
    move_file(path_join(door.system_dir, "EVENT.SYS"),
              path_join(door.system_dir, "EVENT.BAT"));
    door.event_ran = true;
  }
  if (door.board.exit_after_drop) door.pcboard.set_sysop_flag('X');
  door.signed_off = true;
}

void door_close(bool show_banner) {
  DoorState& door = door_state();
  if (door.work_copy) _exit(1);
  if (show_banner) {
    display_line(colour_code(kColourPlain));
    display_line(kBanner);
    display_line(colour_code(kColourWhite));
  }
  if (!door.local_mode) {
    if (!door.dropped) {
      if (show_banner) display_line("Returning to system.  Please wait...");
    } else {
      sign_off();
      com_drain();
      delay_ms(kHangUpPauseMs);
      com_lower_dtr();
      if (door.event_ran || door.board.off_hook_after_drop) go_off_hook();
    }
  }

  credit_checkpoint();
  write_back(
      door.board.users_path,
      static_cast<std::int64_t>(door.pcboard.user_record() - 1) * UserRecord::kSize,
      door.user.bytes().data(), UserRecord::kSize);

  // Nothing repaints the local screen after a door on Linux, as the BBS does
  // after a remote run on DOS: every run blanks its status lines.
  if (door.local_mode || door.status_line_shown) console_status_end();
  if (!door.local_mode) {
    // A dropped caller is no longer on line: bytes 9 on blank make the record
    // number read as two blanks, which the BBS takes as nobody logged in.
    if (door.dropped) door.pcboard.blank_from(9);
    write_back(door.pcboard_sys_path, 0, door.pcboard.bytes().data(), PcboardSys::kSize);
  }
  com_close();
  text_close(door.debug_file);
  door.debug_trace = false;
  local_console_stop();
  std::exit(0);
}

}  // namespace kelvarn
