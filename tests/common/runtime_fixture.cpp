/*
 * Prepares a hub, the environment and the process state for a test and undoes them in TearDown.
 * SetUp leaves the clock alone; after virtual_clock(), each idle wait moves the time on instead.
 * The hub is a member, so its directory is deleted only after TearDown has left it.
 */
#include "tests/common/runtime_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include "console/sysop_console.h"
#include "platform/idle.h"
#include "platform/local_sink.h"
#include "platform/process_state.h"
#include "platform/terminal.h"
#include "runtime/clock_text.h"
#include "runtime/door_open.h"
#include "runtime/door_state.h"

namespace kelvarn::testing {

namespace {

ClockReading& virtual_now() {
  static ClockReading now;
  return now;
}

// Carries from the smallest unit up: 10:59:59.90 becomes 11:00:00.00. The day is not carried into
// the month, so a test must not run past the month's end.
void advance_virtual_clock() {
  ClockReading& t = virtual_now();
  t.hundredths += 10;
  if (t.hundredths >= 100) t.hundredths -= 100, ++t.second;
  if (t.second >= 60) t.second -= 60, ++t.minute;
  if (t.minute >= 60) t.minute -= 60, ++t.hour;
  if (t.hour >= 24) t.hour -= 24, ++t.day;
  clock_set(t, false);
}

}  // namespace

ClockReading clock_at(int year, int month, int day, int hour, int minute, int second,
                      int hundredths) {
  ClockReading r;
  r.year = year;
  r.month = month;
  r.day = day;
  r.hour = hour;
  r.minute = minute;
  r.second = second;
  r.hundredths = hundredths;
  return r;
}

void RuntimeTest::SetUp() {
  setenv("KELVARN_DRIVES", hub.drives().c_str(), 1);
  unsetenv("ZEVDEBUG");
  install_sysop_console();
  logged_on();
  set_local_sink([this](std::string_view text) { console += text; });
  char buf[4096];
  // Read before the chdir below, since TearDown has to find the way back.
  saved_cwd_ = getcwd(buf, sizeof buf) ? buf : "/";
  ASSERT_EQ(chdir(hub.root().c_str()), 0);
  hub.install();
}

void RuntimeTest::logged_on() {
  PcboardSys& p = door_state().pcboard;
  // Uses the clock as it stands now. virtual_clock() does not repeat this, so a test that depends
  // on the time left calls logged_on() after setting the clock.
  p.set_logon_minute(minutes_of_day());
  p.set_time_allowed(60);
  p.set_add_minutes(0);
  p.set_credit_minutes(0);
  p.set_earlier_minutes(0);
}

void RuntimeTest::TearDown() {
  reset_process_state();
  if (chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_cwd_;
  unsetenv("KELVARN_DRIVES");
  unsetenv("KELVARN_COM1");
  pty_close(&line);
}

// The pointers refer to the strings in args, and the count alone marks the end, as no null pointer
// follows.
void RuntimeTest::start(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"kelvarn"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  runtime_init(int(argv.size()), argv.data());
}

void RuntimeTest::trace_output() {
  DoorState& s = door_state();
  assign_dos_text(s.debug_file, "C:\\TRACE.OUT");
  s.debug_trace = text_create(s.debug_file) == 0;
  ASSERT_TRUE(s.debug_trace);
}

std::string RuntimeTest::traced() const {
  return hub.exists("TRACE.OUT") ? hub.read("TRACE.OUT") : "";
}

void RuntimeTest::virtual_clock(int hour, int minute, int second) {
  virtual_now() = clock_at(2026, 12, 22, hour, minute, second);
  clock_set(virtual_now(), false);
  set_idle_waiter(advance_virtual_clock);
  // Seconds since midnight, so that the checkpoint agrees with the new clock: 02:00:00 gives 7200.
  door_state().credit_checkpoint = hour * 3600 + minute * 60 + second;
}

void RuntimeTest::caller_line() {
  // A failed assertion leaves only this helper, not the test that called it.
  ASSERT_TRUE(pty_open(&line));
  setenv("KELVARN_COM1", line.slave_path.c_str(), 1);
}

std::string RuntimeTest::received() {
  std::string got;
  unsigned char buf[512];
  // The wait starts anew after each chunk, so a steady stream is read to its end, however long it
  // takes in total.
  while (fd_look(line.master, false, 200).readable) {
    long n = fd_read_some(line.master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(reinterpret_cast<char*>(buf), std::size_t(n));
  }
  return got;
}

std::string RuntimeTest::caller_log() const {
  return hub.exists("PCB/CALLER") ? hub.read("PCB/CALLER") : "";
}

}  // namespace kelvarn::testing
