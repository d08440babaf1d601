/*
 * Takes one call through a fixed sequence of phases, from opening the door to closing it. The
 * phases pass their results on through the shared run and door state, not through return values,
 * so their order in run_exchange matters. opening_checks must load the settings before
 * prepare_exchange can claim and empty the work directory, and later phases rely on that
 * directory. Refusals, a lost carrier and stop requests leave through terminate_exchange, which
 * does not return, so the code after a check may take it as passed.
 */
#include "exchange/exchange_driver.h"

#include <signal.h>

#include "console/sysop_console.h"
#include "devices/local_console.h"
#include "devices/serial_link.h"
#include "exchange/enrolment.h"
#include "exchange/exchange_log.h"
#include "exchange/export_ahead.h"
#include "exchange/file_distribution.h"
#include "exchange/file_locked.h"
#include "exchange/gathering.h"
#include "exchange/held_mail.h"
#include "exchange/identify.h"
#include "exchange/network_files.h"
#include "exchange/roster.h"
#include "exchange/run_claims.h"
#include "exchange/transfers.h"
#include "exchange/work_directory.h"
#include "msgbase/import.h"
#include "msgbase/origin_block.h"
#include "msgbase/user_hash_list.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/file_report.h"
#include "netfiles/net_settings.h"
#include "netfiles/shared_file_wait.h"
#include "platform/clock.h"
#include "platform/local_sink.h"
#include "platform/stop_request.h"
#include "platform/update_guard.h"
#include "runtime/close_down.h"
#include "runtime/display.h"
#include "runtime/door_open.h"
#include "runtime/door_state.h"
#include "runtime/time_limits.h"

namespace kelvarn {

namespace {

constexpr std::size_t kProgramNameMax = 20;
constexpr int kEventGuardMinutes = 15;

void set_program_name() {
  // The display name has 13 characters, the byte 4 included, so the limit of 20 cuts nothing from
  // it.
  door_state().program_name = std::string(kDisplayName).substr(0, kProgramNameMax);
}

std::string minute_text(int minute) {
  return (minute < 10 ? "0" : "") + std::to_string(minute);
}

// A stop request ends the run as a lost caller does: the caller counts as
// dropped and is signed off, and what was received stays where it is.
[[noreturn]] void stop_run(int signal) {
  door_state().dropped = true;
  if (signal == SIGTERM) log_event(" Run Stopped by SIGTERM");
  if (signal == SIGINT) log_event(" Run Stopped by SIGINT");
  terminate_exchange();
}

}  // namespace

bool door_closed_at(const NetSettings& s, int hour, int minute) {
  // A start of 0:00 means that no window is set, whatever its end says.
  if (static_cast<std::int16_t>(s.closed_from_hour() + s.closed_from_minute()) == 0) {
    return false;
  }
  // Pairs compare by hour first, then by minute. For a window from 2:05 to 4:00 the door is shut
  // from 2:06 to 3:59.
  const auto now = std::make_pair(hour, minute);
  const auto from =
      std::make_pair<int, int>(s.closed_from_hour(), s.closed_from_minute());
  const auto until =
      std::make_pair<int, int>(s.closed_until_hour(), s.closed_until_minute());
  // A window whose end hour is below its start hour runs over midnight, so either side of it is
  // enough: from 23:30 to 4:00, both 23:45 and 3:00 are closed, while 12:00 is open.
  if (s.closed_until_hour() < s.closed_from_hour()) return now < until || now > from;
  return now > from && now < until;
}

std::string closed_window_line(const NetSettings& s) {
  return "Kelvarn Unavailable Between " + std::to_string(s.closed_from_hour()) + ":" +
         minute_text(s.closed_from_minute()) + " and " +
         std::to_string(s.closed_until_hour()) + ":" +
         minute_text(s.closed_until_minute());
}

void opening_checks() {
  ExchangeRun& run = exchange_run();
  DoorState& door = door_state();
  run.transmission_flag = false;
  set_program_name();

  clear_caller_screen();
  display_line(std::string("Welcome to ") + kDisplayName + ", " + door.caller_first_name +
               "!");
  // Must come before the window check, which reads its hours from these settings.
  load_net_settings();

  const ClockReading now = clock_now();
  if (door_closed_at(run.settings, now.hour, now.minute)) {
    newline();
    display_line(closed_window_line(run.settings));
    log_reason(closed_window_line(run.settings));
    terminate_exchange();
  }
  if (door.local_login) {
    newline();
    display_line("No LOCAL Functions Available....");
    terminate_exchange();
  }
  log_event(std::string(" ") + kDisplayName + " Opened.");

  // The guard applies only when the board does not let its event slide; exactly 15 minutes before
  // the event the run still goes on.
  if (!door.board.event_slides && minutes_to_event() < kEventGuardMinutes) {
    display_line("PCBoard Event Pending Within 15 Minutes.");
    display_line(std::string("Terminating ") + kDisplayName);
    log_event(" DOOR Aborted Due to Upcoming EVENT.");
    terminate_exchange();
  }
}

void check_carrier() {
  // Comes before the test for a local login, so that a stop request ends a run that has no carrier
  // to lose.
  stop_point();
  if (!door_state().local_login && !com_carrier()) terminate_exchange();
}

void prepare_exchange() {
  check_carrier();
  const ExchangeRun& run = exchange_run();
  if (run.settings_loaded && !directory_exists(run.settings.work_directory())) {
    // Else the receive fails with nothing but "Error Receiving File...".
    const std::string& work = run.settings.work_directory();
    local_write("Unable to Find work directory " + work + " (GLOBAL.NET)\r\n");
    report_missing(work);
    terminate_exchange();
  }
  // The claim comes before the clearing, so that files of another door at work in the same
  // directory are not deleted.
  claim_work_directory();
  if (run.settings_loaded) {
    clear_directory(run.settings.work_directory());
    // Also removes the subdirectory that an earlier run's export copy may have left behind.
    clear_export_ahead();
  }
  build_origin_block();
  load_conference_table();
}

void terminate_exchange() {
  // A forked copy of the door leaves here at once: the screen lines, the log entry and the work
  // directory belong to the run that started it.
  if (door_state().work_copy) door_close(false);
  stop_unpacking_beside_send();
  const ExchangeRun& run = exchange_run();
  display_line("Terminating Door...Returning to PCBoard...");
  // Before GLOBAL.NET is read there is no work directory, and an empty one
  // would name the door's current directory: neither is cleared. Nor is one
  // this run has not yet claimed: another door may be working in it.
  if (run.settings_loaded && work_directory_claimed()) {
    // Ends the export copy before the directory is emptied, as the copy writes its files in a
    // subdirectory of it.
    clear_export_ahead();
    clear_directory(run.settings.work_directory());
  }
  log_event(std::string(" ") + kDisplayName + " " + "Closed.");
  door_close(false);
}

void run_exchange(int argc, char** argv) {
  install_stop_signals();
  runtime_init(argc, argv);
  local_console_start();
  reset_exchange_run();
  set_shared_file_probe(file_locked);
  install_sysop_console();
  set_update_guard_pause(locked_file_pause);
  set_program_name();
  door_open();
  // Until the caller's files are read there is nothing to write back.
  set_stop_handler(stop_run);
  // A stop requested while the door was opening takes effect here, now that the handler is set.
  stop_point();
  opening_checks();
  prepare_exchange();
  receive_packet();
  identify_caller();
  // Needs the caller's code, so it can only follow identify_caller.
  claim_calling_node();
  verify_caller();
  hold_received_packet();
  unpack_control_files();
  // Reads the node's record that the step before unpacked. It also takes the high message numbers
  // now, before merge_incoming_mail, so the export pointers are bounded by the bases as they stood
  // before this call's mail.
  enrol_node();
  merge_roster();
  load_user_hash_list(exchange_run().settings.work_directory(), caller_code(),
                      node_user_list());
  start_unpacking_beside_send();
  // Exports from the pointers that enrol_node left in the pending record.
  gather_outbound_mail();
  send_packet();
  unpack_packet();
  receive_distributed_files();
  merge_incoming_mail();
  settle_incoming_mail();
  terminate_exchange();
}

}  // namespace kelvarn
