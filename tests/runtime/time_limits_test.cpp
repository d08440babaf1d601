/*
 * Checks the caller's time account: minutes used and left, the distance to the board's event, the
 * cut that event makes, and the disconnect when time is spent. Each test sets the account with
 * caller(), then the clock with now(), and calls the functions under test, which work from the
 * door state and the clock. Times are minutes of the day, so a logon before midnight needs 1440
 * added to the present time.
 */
#include "runtime/time_limits.h"

#include "platform/clock.h"
#include "runtime/door_state.h"
#include "tests/common/runtime_fixture.h"

namespace kelvarn::testing {
namespace {

class TimeLimits : public RuntimeTest {
 protected:
  // A caller who logged on at logon (minutes of the day), with an event.
  void caller(int logon, int allowed, bool event, const char* event_time, int guard) {
    DoorState& s = door_state();
    s.pcboard.set_logon_minute(std::int16_t(logon));
    s.pcboard.set_time_allowed(std::int16_t(allowed));
    // With the three extra amounts at zero, the minutes left are simply those allowed less those
    // used.
    s.pcboard.set_add_minutes(0);
    s.pcboard.set_credit_minutes(0);
    s.pcboard.set_earlier_minutes(0);
    s.board.event_enabled = event;
    s.board.event_time = event_time;
    s.board.event_guard = std::int16_t(guard);
  }
  void now(int hour, int minute) {
    clock_set(clock_at(2026, 12, 22, hour, minute, 0), false);
    // The credit count starts at the new time; otherwise the jump of the clock would count as
    // elapsed time.
    door_state().credit_checkpoint = hour * 3600 + minute * 60;
  }
};

TEST_F(TimeLimits, CountsAcrossMidnight) {
  // Logon at 23:50 and now 00:10: 10 + 1440 - 1430 = 20 minutes used, 40 of 60 left. The event at
  // 00:30 is 20 minutes away, less the guard of 5, so 15.
  caller(1430, 60, true, "00:30", 5);
  now(0, 10);
  EXPECT_EQ(minutes_used(), 20);
  EXPECT_EQ(minutes_left(), 40);
  EXPECT_EQ(door_state().pcboard.minutes_left(), 40);  // written back each time
  EXPECT_EQ(minutes_to_event(), (30 + 1440) - (10 + 1440 + 5));
}

TEST_F(TimeLimits, ExtraMinutesCountIntoTheMinutesLeft) {
  caller(180, 60, false, "", 0);
  DoorState& s = door_state();
  s.pcboard.set_add_minutes(3);
  s.pcboard.set_credit_minutes(4);
  s.pcboard.set_earlier_minutes(5);
  now(3, 30);
  EXPECT_EQ(minutes_left(), 60 - 30 + 3 + 4 + 5);
}

// One row of the test below: `allowed_after` is the limit once the check has run, and `form1` the
// expected result of event_limit_check(1).
struct EventCase {
  int allowed;
  bool slides;
  bool expect_cut;
  int allowed_after;
  bool form1;
};

TEST_F(TimeLimits, EventCutsTheLimitUnlessItSlides) {
  // Logon 03:00, now 03:30, event 04:00, guard 0: the event is 30 minutes away.
  const EventCase cases[] = {
      {60, false, false, 60, true},  // 30 left is not below 30
      {90, false, true, 60, true},   // 60 left: cut by 30
      {90, true, false, 90, true},   // slides: never cut; the event still falls within
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.allowed);
    caller(180, c.allowed, true, "04:00", 0);
    door_state().board.event_slides = c.slides;
    now(3, 30);
    // The third row expects no notice although the second showed one, so each turn needs a fresh
    // trace.
    trace_output();
    EXPECT_EQ(minutes_to_event(), 30);
    EXPECT_EQ(event_limit_check(1), c.form1);
    EXPECT_EQ(door_state().pcboard.time_allowed(), c.allowed_after);
    std::string shown = traced();
    EXPECT_EQ(
        shown.find("Time limit reduced because an event is scheduled in 30 minutes.") !=
            std::string::npos,
        c.expect_cut)
        << shown;
    if (c.expect_cut) {
      // The cut makes the caller's time end exactly with the event: 60 allowed less 30 used is 30.
      EXPECT_EQ(minutes_left(), minutes_to_event());
    }
    EXPECT_FALSE(event_limit_check(0));
  }
}

TEST_F(TimeLimits, FormZeroAnswersWhenTheEventTimeHasCome) {
  // The guard does not count in form 0. With 10 minutes of guard the distance is used up at 03:50,
  // yet the answer is still false at 03:59 and turns true at 04:00.
  caller(180, 600, true, "04:00", 10);
  door_state().board.event_slides = true;
  now(3, 59);
  EXPECT_FALSE(event_limit_check(0));
  now(4, 0);
  EXPECT_TRUE(event_limit_check(0));
}

TEST_F(TimeLimits, NoEventMeans9999AndBothFormsFalse) {
  caller(180, 60, false, "04:00", 0);
  now(3, 30);
  EXPECT_EQ(minutes_to_event(), kNoEvent);
  EXPECT_FALSE(event_limit_check(1));
  EXPECT_FALSE(event_limit_check(0));
}

TEST_F(TimeLimits, NonNumericEventPartsCountAsZero) {
  // The hour "xx" counts as 0, which makes the event 00:30, 20 minutes after 00:10.
  caller(0, 1440, true, "xx:30", 0);
  now(0, 10);
  EXPECT_EQ(minutes_to_event(), 20);
}

TEST_F(TimeLimits, SpentLimitDisconnectsOnlyForModesDashAndN) {
  for (char mode : {'-', 'N', 'C', 'R', 'K'}) {
    SCOPED_TRACE(mode);
    // Clears the dropped flag of the mode before. The log path is set again after it, since the
    // reset starts the whole state anew.
    reset_door_state();
    DoorState& s = door_state();
    s.mode_letter = mode;
    s.board.caller_log_path = "C:\\PCB\\CALLER";
    hub.remove("PCB/CALLER");
    // 30 minutes allowed and 30 used: nothing left already counts as spent.
    caller(180, 30, false, "", 0);
    now(3, 30);
    time_limit_check();
    bool enforced = mode == '-' || mode == 'N';
    EXPECT_EQ(s.dropped, enforced);
    EXPECT_EQ(caller_log(), enforced ? log_entry("      Time Limit Exceeded!") : "");
  }
}

TEST_F(TimeLimits, NoDisconnectDuringChat) {
  caller(180, 30, false, "", 0);
  now(3, 30);
  door_state().chat_active = true;
  time_limit_check();
  EXPECT_FALSE(door_state().dropped);
}

TEST_F(TimeLimits, TimeLeftAndDisconnectWarningInColour) {
  caller(180, 37, false, "", 0);
  now(3, 30);
  door_state().graphics = true;
  trace_output();
  show_time_left(false);
  show_time_left(true);
  disconnect_warning(1);
  disconnect_warning(3);
  const std::string red = "\x1b[1;31m", green = "\x1b[1;32m", yellow = "\x1b[1;33m";
  // A colour code is sent only when the colour changes. The second time display therefore starts
  // without yellow, and the second warning without red. The time left is 37 - 30 = 7.
  EXPECT_EQ(traced(), yellow + "(" + red + "7 left" + yellow + ") " +  //
                          "(" + green + "30 used, " + red + "7 left" + yellow + ") " +
                          red + "Warning: Automatic disconnect in (" + green + "1" + red +
                          ") minute!\r\n" +  //
                          "Warning: Automatic disconnect in (" + green + "3" + red +
                          ") minutes!\r\n");
}

TEST_F(TimeLimits, RateChangeSettlesCreditAndAllRatesGiveNothing) {
  caller(180, 60, false, "", 0);
  now(3, 0);
  // Moves the clock without touching the checkpoint, so 10 minutes are open when the rate changes.
  // They add no credit, but the checkpoint moves up to 03:10.
  clock_set(clock_at(2026, 12, 22, 3, 10, 0), false);
  select_credit_rate('7');
  EXPECT_EQ(door_state().credit_rate, '7');
  EXPECT_EQ(door_state().credit_checkpoint, 3 * 3600 + 10 * 60);
  EXPECT_EQ(door_state().pcboard.credit_minutes(), 0);
  add_credit_seconds(125);
  // Only whole minutes count: 125 seconds make 2.
  EXPECT_EQ(door_state().pcboard.credit_minutes(), 2);
}

}  // namespace
}  // namespace kelvarn::testing
