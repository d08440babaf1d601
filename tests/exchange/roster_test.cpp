/*
 * These tests pin down how the hub's roster ages, merges and purges its fixed-size records. The
 * record-level ones hand RosterMerge and purge_roster an explicit window of purge date and today,
 * so the clock plays no part in them. The later ones run merge_roster as a whole, which takes its
 * dates, paths and caller details from the clock, door parameters and registry state set up
 * beforehand. Most results are compared as the bytes of the whole file, so record order, reuse of
 * freed slots and leftover bytes count as much as the entries themselves.
 */
#include "exchange/roster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/exchange/caller_on_line.h"
#include "tests/exchange/roster_records.h"

namespace kelvarn {
namespace {

using testing::purged;
using testing::roster_entry;
using testing::roster_file;

void set_today(int year, int month, int day) {
  clock_set({.year = year, .month = month, .day = day, .hour = 2, .minute = 1}, true);
}

// The cases cross month, leap-day and century ends. From 2000-03-05, five days back is 29 February
// and nine more give 000220; from 2000-01-05 the result falls in 1999, so its text sorts above
// today's.
TEST(RosterPurgeDate, FourteenDaysBackAsYymmdd) {
  struct Case {
    int year, month, day;
    const char* expected;
  } cases[] = {
      {1990, 3, 15, "900301"}, {1989, 3, 15, "890301"},
      {2000, 3, 5, "000220"},  // 2000 is a leap year
      {2000, 1, 5, "991222"},  {2026, 12, 22, "261208"},
  };
  for (const Case& c : cases) {
    set_today(c.year, c.month, c.day);
    EXPECT_EQ(roster_purge_date(), c.expected)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(RosterEntry, FieldsAtTheirOffsets) {
  const RosterEntry e = roster_entry("HUB", "NODE1", "900315", "Tag line");
  const std::string b = roster_file({e});
  EXPECT_EQ(b.substr(0, 4), "\x03HUB");
  EXPECT_EQ(b.substr(9, 6), "\x05NODE1");
  EXPECT_EQ(b.substr(18, 9), "\x08Tag line");
  // The literal is split because a hex escape takes in every hex digit after it, so the date's
  // digits would otherwise become part of \x06.
  EXPECT_EQ(b.substr(79, 7),
            "\x06"
            "900315");
  EXPECT_EQ(b.substr(86), "RM  ");
}

// A roster file of its own, opened as the merge opens the hub's.
class RosterFile : public CallerOnLineTest {
 protected:
  void open(const std::vector<RosterEntry>& entries) {
    hub.write("ROSTER/NETWORK.LST", roster_file(entries));
    rec_open(roster, "C:\\ROSTER\\NETWORK.LST", 50, RosterEntry::kSize);
    // A failure here returns from open() alone; the calling test still runs on.
    ASSERT_FALSE(rec_status());
  }
  // Closing comes first so that the comparison sees the finished file.
  std::string close() {
    rec_close(roster);
    return hub.read("ROSTER/NETWORK.LST");
  }
  RecordFile roster;
};

TEST_F(RosterFile, MergeAroundThePurgeDate) {
  // Today 900315: the purge date is 900301.
  const RosterEntry n1 = roster_entry("HUB", "N1", "900220");
  const RosterEntry n3 = roster_entry("HUB", "N3", "900301");
  const RosterEntry freed = purged(roster_entry("HUB", "OLD", "900101", "old tag"));
  const RosterEntry n2 = roster_entry("HUB", "N2", "900310");
  open({n1, n3, freed, n2});

  RosterMerge merge(roster, {"900301", "900315"});
  // 900228 is before the purge date, so the stored N1 stays as it is. N1 is itself too old, but
  // merging alone does not purge it.
  merge.add(roster_entry("HUB", "N1", "900228", "stale"));
  const RosterEntry n3_refreshed = roster_entry("HUB", "N3", "900301", "refreshed");
  merge.add(n3_refreshed);
  // A new entry must be later than the purge date: N9 on 900301 is dropped, though N3 with that
  // same date was refreshed. N8, one day later, takes the freed slot.
  merge.add(roster_entry("HUB", "N9", "900301"));
  const RosterEntry n8 = roster_entry("HUB", "N8", "900302");
  merge.add(n8);
  // Hub and node code together identify an entry, so this N2 is appended and leaves HUB's N2
  // alone.
  const RosterEntry n2_elsewhere = roster_entry("OTHER", "N2", "900314");
  merge.add(n2_elsewhere);

  EXPECT_EQ(close(), roster_file({n1, n3_refreshed, n8, n2, n2_elsewhere}));
}

// The purge date itself is still kept, while an empty date counts as old. Freed records stay in
// place, so the file keeps its length.
TEST_F(RosterFile, PurgeFreesOldAndUndatedRecordsKeepingTheirOtherBytes) {
  const RosterEntry old = roster_entry("HUB", "N1", "900228", "old");
  const RosterEntry on_date = roster_entry("HUB", "N2", "900301");
  const RosterEntry undated = roster_entry("HUB", "N3", "");
  const RosterEntry fresh = roster_entry("HUB", "N4", "900315");
  open({old, on_date, undated, fresh});

  purge_roster(roster, {"900301", "900315"});

  EXPECT_EQ(close(), roster_file({purged(old), on_date, purged(undated), fresh}));
}

TEST_F(RosterFile, TheFirstDaysOfACenturyDropNewCenturyDates) {
  // Today 000105: the purge date 991222 still lies in the old century.
  const RosterEntry from_new_century = roster_entry("HUB", "N1", "000103");
  const RosterEntry from_old_century = roster_entry("HUB", "N2", "991230");
  open({from_new_century, from_old_century});

  // Dates compare as text, so this window runs backwards: 000103 sorts below 991222 and is purged
  // though two days old, while 991230 stays although it sorts above today.
  const RosterWindow window{"991222", "000105"};
  RosterMerge(roster, window).add(roster_entry("HUB", "N3", "000104"));
  purge_roster(roster, window);

  EXPECT_EQ(close(), roster_file({purged(from_new_century), from_old_century}));
}

TEST_F(RosterFile, DatesAfterTodayAreStaleLikeOldOnes) {
  const RosterEntry ahead = roster_entry("HUB", "N1", "900316");
  const RosterEntry today = roster_entry("HUB", "N2", "900315");
  const RosterEntry next_century = roster_entry("HUB", "N3", "990101");
  open({ahead, today, next_century});
  const RosterWindow window{"900301", "900315"};

  RosterMerge merge(roster, window);
  // Had this been added, the purge would free it again but leave a fourth record, which the
  // comparison would show.
  merge.add(roster_entry("HUB", "N4", "900401"));
  merge.add(roster_entry("HUB", "N2", "991231", "from the future"));
  purge_roster(roster, window);

  EXPECT_EQ(close(), roster_file({purged(ahead), today, purged(next_century)}));
}

TEST_F(RosterFile, NewEntriesStopAtTheBoundRefreshesDoNot) {
  const RosterEntry known = roster_entry("HUB", "N1", "900310");
  open({known});

  // With a bound of 2, A1 and A2 go in and A3 and A4 are counted as refused.
  RosterMerge merge(roster, {"900301", "900315"}, 2);
  std::vector<RosterEntry> added;
  for (const char* code : {"A1", "A2", "A3", "A4"}) {
    added.push_back(roster_entry("HUB", code, "900314"));
    merge.add(added.back());
  }
  const RosterEntry refreshed = roster_entry("HUB", "N1", "900315", "refreshed");
  // The bound is already used up here, yet a known entry is still rewritten in its slot.
  merge.add(refreshed);
  const RosterEntry caller = roster_entry("HUB", "ABC", "900315");
  // Passing false exempts the entry from the bound, so the caller is appended after the bound is
  // reached and is not counted as refused.
  merge.add(caller, false);

  EXPECT_EQ(merge.refused(), 2u);
  EXPECT_EQ(close(), roster_file({refreshed, added[0], added[1], caller}));
}

// The whole phase, with the node's roster in the work directory.
class MergeRoster : public CallerOnLineTest {
 protected:
  void SetUp() override {
    CallerOnLineTest::SetUp();
    set_today(1990, 3, 15);
    // The roster directory has no trailing backslash, unlike the net directory; the expected file
    // name shows that one is added.
    door_state().params = {"NONE", "C:\\PCB", "C:\\NET\\", "C:\\PKZIP\\", "C:\\ROSTER"};
    NodeRecord& own = registry_state().own_record;
    own.set_tag_line("The ABC board");
    own.set_regional_hub('E');
    own.set_roster_mark('*');
  }
  void TearDown() override { CallerOnLineTest::TearDown(); }
};

TEST_F(MergeRoster, MergesTheNodesRosterAddsTheCallerAndPurges) {
  const RosterEntry kept = roster_entry("HUB", "N1", "900310");
  const RosterEntry stale = roster_entry("HUB", "N2", "900201");
  hub.write("ROSTER/NETWORK.LST", roster_file({kept, stale}));
  const RosterEntry far_node = roster_entry("FAR", "N7", "900314");
  // Its date is current, so the empty codes are what must keep it out.
  const RosterEntry far_free = purged(roster_entry("FAR", "N8", "900314"));
  const RosterEntry far_stale = roster_entry("FAR", "N9", "900227");
  hub.write("NET/WORK/NETWORK.LST", roster_file({far_node, far_free, far_stale}));

  merge_roster();

  RosterEntry caller;
  caller.set_hub_code("HUB");
  caller.set_node_code("ABC");
  caller.set_tag_line("The ABC board");
  caller.set_last_call("900315");
  caller.set_regional_hub('E');
  caller.set_roster_mark('*');
  caller.set_filler();
  EXPECT_EQ(roster_state().file_name, "C:\\ROSTER\\NETWORK.LST");
  // The stale slot is purged but not reused, because the purge runs after the merge; in the other
  // order far_node would have landed there.
  EXPECT_EQ(hub.read("ROSTER/NETWORK.LST"),
            roster_file({kept, purged(stale), far_node, caller}));
}

TEST_F(MergeRoster, AMissingHubRosterIsCreatedAndACallersEntryRefreshed) {
  // Neither roster exists yet, so this run creates the hub's with the caller as its one record.
  // The run a day later must rewrite that record, not append a second.
  merge_roster();
  set_today(1990, 3, 16);
  merge_roster();

  const std::string roster = hub.read("ROSTER/NETWORK.LST");
  ASSERT_EQ(roster.size(), RosterEntry::kSize);
  EXPECT_EQ(roster.substr(79, 7),
            "\x06"
            "900316");
}

TEST_F(MergeRoster, AFloodIsCutAtTheSettingWithOneLogLine) {
  setenv("KELVARN_ROSTER_NEW", "3", 1);
  std::vector<RosterEntry> flood;
  for (int i = 0; i < 5; ++i)
    flood.push_back(roster_entry("FAR", "F" + std::to_string(i), "900314"));
  hub.write("NET/WORK/NETWORK.LST", roster_file(flood));

  merge_roster();
  // The environment belongs to the whole process, so the setting is removed before an assertion
  // can leave the test early.
  unsetenv("KELVARN_ROSTER_NEW");

  const std::string roster = hub.read("ROSTER/NETWORK.LST");
  EXPECT_EQ(roster.size(), 4 * RosterEntry::kSize);  // three of the flood, the caller
  EXPECT_EQ(roster.substr(0, 3 * RosterEntry::kSize),
            roster_file({flood[0], flood[1], flood[2]}));
  const std::string log = hub.read("PCB/CALLER");
  // The log holds a single 64-byte line, so the two refusals are summed up together, not logged
  // one by one.
  EXPECT_EQ(log.size(), 64u) << log;
  EXPECT_NE(log.find(" Roster: 2 New Entries Refused"), std::string::npos) << log;
}

}  // namespace
}  // namespace kelvarn
