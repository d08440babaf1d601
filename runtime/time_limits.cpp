/*
 * Works out the caller's time from the clock and the PCBOARD.SYS fields, and ends the session when
 * it runs out. minutes_left is the centre: it settles the credit if the checkpoint is over a
 * minute old, adds up the fields and stores the result. Settling credit can lead through
 * event_limit_check back to minutes_left, and the in_add_credit guard ends that circle.
 */
#include "runtime/time_limits.h"

#include <array>

#include "runtime/caller_log.h"
#include "runtime/clock_text.h"
#include "runtime/console_hooks.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "support/number_text.h"

namespace kelvarn {

namespace {

constexpr std::int16_t kMinutesPerDay = 1440;
constexpr std::int32_t kSecondsPerDay = 86400;
constexpr std::int32_t kCheckpointSeconds = 60;

// Time-credit rates for the entries '0' to '[': the share of each second that
// counts against the caller. Every activity is charged in full.
constexpr char kFirstRate = '0';
constexpr char kLastRate = '[';
constexpr std::array<double, kLastRate - kFirstRate + 1> kCreditRates = [] {
  std::array<double, kLastRate - kFirstRate + 1> rates{};
  rates.fill(1.0);
  return rates;
}();

// An entry outside '0' to '[' is charged in full, which also keeps the index inside the table.
double credit_rate_in_force() {
  char entry = door_state().credit_rate;
  if (entry < kFirstRate || entry > kLastRate) return 1.0;
  return kCreditRates[std::size_t(entry - kFirstRate)];
}

// One half of an HH:MM text; a part that is not a number counts as 0.
int time_part(std::string_view part) {
  while (!part.empty() && part[0] == ' ') part.remove_prefix(1);
  // Callers pass at most two characters, so the value stays below 100; " 7" gives 7 and "1x" gives
  // 0.
  int value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Marks a running check so that the display and log calls inside it cannot
// start it again.
class Guard {
 public:
  // entered_ takes the old flag before the body sets it, so a nested Guard finds it true and is
  // not entered.
  explicit Guard(bool& flag) : flag_(flag), entered_(!flag) { flag_ = true; }
  ~Guard() {
    // A nested Guard must leave the flag set, since the outer check is still running.
    if (entered_) flag_ = false;
  }
  bool entered() const { return entered_; }

 private:
  bool& flag_;
  bool entered_;
};

}  // namespace

std::int16_t minutes_used() {
  std::int16_t now = minutes_of_day();
  std::int16_t logon = door_state().pcboard.logon_minute();
  // A clock earlier than the logon means midnight has passed: logon 1430 and now 10 give 1450 -
  // 1430 = 20 minutes.
  if (now < logon) now = std::int16_t(now + kMinutesPerDay);
  return std::int16_t(now - logon);
}

std::int16_t minutes_left() {
  DoorState& s = door_state();
  // Must come before the sum, because it can change both the credit and the time allowed.
  if (seconds_of_day() - s.credit_checkpoint > kCheckpointSeconds) credit_checkpoint();
  const PcboardSys& p = s.pcboard;
  std::int16_t left = std::int16_t(p.time_allowed() - minutes_used() + p.add_minutes() +
                                   p.credit_minutes() + p.earlier_minutes());
  s.pcboard.set_minutes_left(left);
  return left;
}

std::int16_t minutes_to_event() {
  const DoorState& s = door_state();
  if (!s.board.event_enabled) return kNoEvent;
  std::string_view t = s.board.event_time;
  // The size test keeps substr from starting past the end of a short text; the minutes then count
  // as 0.
  int event =
      time_part(t.substr(0, 2)) * 60 + time_part(t.size() > 3 ? t.substr(3, 2) : "");
  int now = minutes_of_day();
  int logon = s.pcboard.logon_minute();
  // Both times are measured from the logon day. Logon 23:00 (1380), event 02:00 (120, so 1560),
  // now 00:30 (30, so 1470) and a guard of 5 give 85 minutes.
  if (event < logon) event += kMinutesPerDay;
  if (now < logon) now += kMinutesPerDay;
  return std::int16_t(event - (now + s.board.event_guard));
}

bool event_limit_check(int form) {
  DoorState& s = door_state();
  if (!s.board.event_enabled) return false;
  if (!s.board.event_slides && minutes_to_event() < minutes_left()) {
    newline();
    display_line("Time limit reduced because an event is scheduled in " +
                 int_text(minutes_to_event()) + " minutes.");
    // With 20 minutes to the event and 50 left, the allowance drops by 30. Both figures are then
    // equal, so the next call does not announce the cut again.
    s.pcboard.set_time_allowed(
        std::int16_t(s.pcboard.time_allowed() + (minutes_to_event() - minutes_left())));
  }
  if (form == 1) return minutes_left() >= minutes_to_event();
  // Adding the guard back leaves the plain distance to the event, which is below 1 once its minute
  // is reached.
  return minutes_to_event() + s.board.event_guard < 1;
}

void time_limit_check() {
  DoorState& s = door_state();
  Guard guard(s.in_time_limit_check);
  if (!guard.entered()) return;
  if (s.mode_letter != '-' && s.mode_letter != 'N') return;
  if (s.chat_active || s.dropped || minutes_left() > 0) return;
  // Set before the output below, so that code called from there already sees the caller as
  // dropped, and later checks do not log the line again.
  s.dropped = true;
  newline();
  log_line("Time Limit Exceeded!", true);
}

void show_time_left(bool with_used) {
  display_yellow("(");
  if (with_used) display_green(int_text(minutes_used()) + " used, ");
  display_red(int_text(minutes_left()) + " left");
  display_yellow(") ");
}

void disconnect_warning(std::int16_t minutes) {
  display_red("Warning: Automatic disconnect in (");
  display_green(int_text(minutes));
  display_red(") minute");
  display_line(minutes == 1 ? "!" : "s!");
}

void credit_checkpoint() {
  DoorState& s = door_state();
  std::int32_t elapsed = seconds_of_day() - s.credit_checkpoint;
  // A negative difference means the checkpoint was taken before midnight.
  if (elapsed < 0) elapsed += kSecondsPerDay;
  // Credit is the share of the time that is not charged: a rate of 1.0 gives 0 seconds.
  add_credit_seconds(std::int32_t(double(elapsed) * (1.0 - credit_rate_in_force())));
  s.credit_checkpoint = seconds_of_day();
}

void add_credit_seconds(std::int32_t seconds) {
  DoorState& s = door_state();
  Guard guard(s.in_add_credit);
  // A nested call adds nothing; the outer one has already credited the same stretch of time.
  if (!guard.entered()) return;
  // Whole minutes only: 119 seconds add 1.
  s.pcboard.set_credit_minutes(std::int16_t(s.pcboard.credit_minutes() + seconds / 60));
  event_limit_check(1);
}

void select_credit_rate(char entry) {
  DoorState& s = door_state();
  if (entry == s.credit_rate) return;
  // Settles the time so far at the old rate; after the switch it would be counted at the new one.
  credit_checkpoint();
  s.credit_rate = entry;
  console_status_normal();
}

}  // namespace kelvarn
