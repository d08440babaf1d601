/*
 * Keeps the hub's list of recently active nodes current by merging in a calling node's list and
 * then freeing outdated records. merge_roster drives it: it sets the file names, takes the date
 * window once, locks and opens the hub's file, and hands it to RosterMerge, which indexes the
 * records before any entry is added. The caller's own entry goes in after those of its list, and
 * the purge runs last over the same open file. The file names stay in the shared state for later
 * use.
 */
#include "exchange/roster.h"

#include <utility>

#include "exchange/exchange_log.h"
#include "exchange/file_locked.h"
#include "exchange/identify.h"
#include "exchange/work_directory.h"
#include "netfiles/exchange_run.h"
#include "netfiles/file_report.h"
#include "netfiles/registry.h"
#include "platform/clock.h"
#include "platform/process_state.h"
#include "platform/update_guard.h"
#include "runtime/clock_text.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "support/day_number.h"
#include "support/dos_file.h"
#include "support/env_flag.h"
#include "support/file_query.h"
#include "support/record_fields.h"

namespace kelvarn {

namespace {

constexpr std::size_t kHubCodeAt = 0;
constexpr std::size_t kNodeCodeAt = 9;
constexpr std::size_t kTagLineAt = 18;
constexpr std::size_t kLastCallAt = 79;
constexpr std::size_t kRegionalHubAt = 86;
constexpr std::size_t kRosterMarkAt = 87;
constexpr std::size_t kFillerAt = 88;

constexpr std::size_t kCodeMax = 8;
constexpr std::size_t kTagLineMax = 60;
constexpr std::size_t kDateMax = 6;

constexpr std::uint16_t kBufferedEntries = 50;
constexpr int kPurgeDays = 14;
// Far above the nodes a network has (a roster lists those that called within
// 14 days), far below a flood: 1,000 entries are 90 KB.
constexpr long kNewEntryBound = 1000;
constexpr std::size_t kRosterParameter = 5;

constexpr char kRosterFile[] = "NETWORK.LST";

RosterState state;

// Needs the caller identified and its registry record loaded, since code, tag line and marks come
// from there.
RosterEntry caller_entry() {
  const NodeRecord& own = registry_state().own_record;
  RosterEntry entry;
  entry.set_hub_code(exchange_run().settings.hub_code());
  entry.set_node_code(caller_code());
  entry.set_tag_line(own.tag_line());
  entry.set_last_call(date_code());
  entry.set_regional_hub(own.regional_hub());
  entry.set_roster_mark(own.roster_mark());
  entry.set_filler();
  return entry;
}

void set_roster_names() {
  const std::vector<std::string>& params = door_state().params;
  if (params.size() < kRosterParameter) {
    display_line("Please Notify Sysop of Missing (5th) Kelvarn Parameter!");
    state.directory.clear();
  } else {
    // Parameters are counted from 1, so the fifth is at index 4.
    state.directory = params[kRosterParameter - 1];
    ensure_backslash(state.directory);
  }
  state.file_name = state.directory + kRosterFile;
}

}  // namespace

std::string RosterEntry::hub_code() const {
  return counted_text(bytes_.data(), kHubCodeAt, kCodeMax);
}
void RosterEntry::set_hub_code(std::string_view code) {
  set_counted_text(bytes_.data(), kHubCodeAt, kCodeMax, code);
}
std::string RosterEntry::node_code() const {
  return counted_text(bytes_.data(), kNodeCodeAt, kCodeMax);
}
void RosterEntry::set_node_code(std::string_view code) {
  set_counted_text(bytes_.data(), kNodeCodeAt, kCodeMax, code);
}
std::string RosterEntry::tag_line() const {
  return counted_text(bytes_.data(), kTagLineAt, kTagLineMax);
}
void RosterEntry::set_tag_line(std::string_view tag_line) {
  set_counted_text(bytes_.data(), kTagLineAt, kTagLineMax, tag_line);
}
std::string RosterEntry::last_call() const {
  return counted_text(bytes_.data(), kLastCallAt, kDateMax);
}
void RosterEntry::set_last_call(std::string_view date) {
  set_counted_text(bytes_.data(), kLastCallAt, kDateMax, date);
}
char RosterEntry::regional_hub() const {
  return static_cast<char>(bytes_[kRegionalHubAt]);
}
void RosterEntry::set_regional_hub(char hub) {
  bytes_[kRegionalHubAt] = hub;
}
char RosterEntry::roster_mark() const {
  return static_cast<char>(bytes_[kRosterMarkAt]);
}
void RosterEntry::set_roster_mark(char mark) {
  bytes_[kRosterMarkAt] = mark;
}
void RosterEntry::set_filler() {
  bytes_[kFillerAt] = bytes_[kFillerAt + 1] = ' ';
}
// A zero length byte makes the node code read as empty, which is what free() tests. The old
// characters stay in the record.
void RosterEntry::clear_codes() {
  bytes_[kHubCodeAt] = bytes_[kNodeCodeAt] = 0;
}

RosterState& roster_state() {
  return state;
}
void reset_roster_state() {
  state = RosterState{};
}
KELVARN_PROCESS_STATE(roster, reset_roster_state);

// Goes through a day number so that month and year ends come out right: 10 March 1999 gives
// "990224".
std::string roster_purge_date() {
  const ClockReading now = clock_now();
  const std::uint16_t today = date_to_day(now.day, now.month, now.year);
  int day = 0, month = 0, year = 0;
  day_to_date(add_to_date(today, -kPurgeDays, 0, 0), day, month, year);
  return two_digits(year % 100) + two_digits(month) + two_digits(day);
}

bool RosterWindow::stale(std::string_view date) const {
  if (date < purge_date) return true;
  // The future test applies only when the two dates are in text order. With a purge date of
  // "991222" and today "000105" it is skipped, since "991230" would otherwise look later than
  // today.
  return purge_date <= today && date > today;
}

RosterWindow roster_window() {
  return {roster_purge_date(), date_code()};
}

std::size_t roster_new_entry_bound() {
  return static_cast<std::size_t>(env_number("KELVARN_ROSTER_NEW", kNewEntryBound));
}

// Indexes the open roster in one pass. The roster must outlive this object, which holds a
// reference, and must not be changed by other code meanwhile, or the record numbers kept here go
// wrong.
RosterMerge::RosterMerge(RecordFile& roster, RosterWindow window,
                         std::size_t new_entry_bound)
    : roster_(roster), window_(std::move(window)), room_(new_entry_bound) {
  // Cleared so that an earlier failure is not taken for the end of the file by the loop below.
  set_rec_status(false);
  rec_seek(roster_, 0);
  RosterEntry record;
  for (;;) {
    rec_read(roster_, record.bytes().data());
    if (rec_status()) break;
    // The read has already moved on to the next record, hence the minus one.
    const std::uint32_t at = rec_position(roster_) - 1;
    if (record.free()) {
      free_records_.insert(at);
    } else {
      // try_emplace leaves an existing key alone, so among duplicates the first record is the one
      // refreshed.
      first_record_.try_emplace(key(record), at);
    }
  }
  // Running into the end of the file set the status; left set, it would look like a failure later.
  set_rec_status(false);
}

// The leading length keeps pairs apart: hub "AB" with node "C" and hub "A" with node "BC" would
// otherwise both give "ABC".
std::string RosterMerge::key(const RosterEntry& entry) {
  const std::string hub = entry.hub_code();
  return static_cast<char>(hub.size()) + hub + entry.node_code();
}

void RosterMerge::add(const RosterEntry& entry, bool bounded) {
  if (entry.free()) return;
  const std::string date = entry.last_call();
  if (window_.stale(date)) return;
  const auto known = first_record_.find(key(entry));
  // A known node is overwritten in place and uses up none of the allowance for new entries.
  if (known != first_record_.end()) {
    rec_seek(roster_, known->second);
    rec_write(roster_, entry.bytes().data());
    return;
  }
  // Only a date equal to the purge date can still be caught here; such an entry would be stale
  // tomorrow.
  if (date <= window_.purge_date) return;
  if (bounded) {
    if (room_ == 0) {
      ++refused_;
      return;
    }
    --room_;
  }
  std::uint32_t at;
  if (!free_records_.empty()) {
    // The set is ordered, so the lowest free record is filled first. Erasing it keeps the next new
    // entry from landing on it.
    at = *free_records_.begin();
    free_records_.erase(free_records_.begin());
    rec_seek(roster_, at);
  } else {
    rec_seek_end(roster_);
    at = rec_position(roster_);
  }
  rec_write(roster_, entry.bytes().data());
  // Remembered so that a second entry with the same key refreshes this record instead of adding
  // another.
  first_record_.emplace(key(entry), at);
}

void purge_roster(RecordFile& roster, const RosterWindow& window) {
  set_rec_status(false);
  rec_seek(roster, 0);
  RosterEntry record;
  for (;;) {
    rec_read(roster, record.bytes().data());
    if (rec_status()) return;
    if (!window.stale(record.last_call())) continue;
    record.clear_codes();
    // Steps back onto the record just read. The write then leaves the position at the following
    // one, where the loop goes on.
    rec_seek(roster, rec_position(roster) - 1);
    rec_write(roster, record.bytes().data());
  }
}

void merge_roster() {
  set_roster_names();
  const RosterWindow window = roster_window();
  if (!file_exists(state.file_name)) {
    rec_create_missing(state.file_name);
    // A roster that cannot even be created would look locked for ever.
    if (!file_exists(state.file_name)) {
      report_file_trouble("Unable to Create", state.file_name, 0);
      return;
    }
  }
  // The merge and the purge are one step among door processes: each writes
  // back records it read, and adds at the first free record or the end.
  const UpdateGuard guard(state.file_name);
  // Waits until the file is no longer locked; the update guard is held throughout.
  while (file_locked(state.file_name)) {
  }
  RecordFile roster;
  rec_open(roster, state.file_name, kBufferedEntries, RosterEntry::kSize);
  if (rec_status()) {
    report_file_trouble("Unable to Open", state.file_name, dos_file_state().last_error);
    return;
  }

  const std::string node_name = exchange_run().settings.work_directory() + kRosterFile;
  RecordFile node_roster;
  // Built before the node's entries are read, as each add relies on the finished index.
  RosterMerge merge(roster, window, roster_new_entry_bound());
  const bool node_sent = file_exists(node_name);
  if (node_sent) {
    rec_open(node_roster, node_name, kBufferedEntries, RosterEntry::kSize);
    RosterEntry entry;
    for (;;) {
      rec_read(node_roster, entry.bytes().data());
      if (rec_status()) break;
      merge.add(entry);
    }
  }
  // The caller's own entry is always merged, whatever its roster held.
  merge.add(caller_entry(), false);
  if (node_sent) rec_close(node_roster);
  if (merge.refused() > 0)
    log_event(" Roster: " + std::to_string(merge.refused()) + " New Entries Refused");

  // Runs after the merge, so a node whose entry was just refreshed is judged by its new date.
  purge_roster(roster, window);
  rec_close(roster);
  if (rec_status()) report_file_trouble("Unable to Update", state.file_name, 0);
}

}  // namespace kelvarn
